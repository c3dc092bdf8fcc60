import { Loader2 } from 'lucide-react';

/** A small turning wheel for work in progress. */
export default function Spinner({ className = 'h-4 w-4' }) {
  return <Loader2 aria-hidden="true" data-spinner="" className={`animate-spin text-blue-600 ${className}`} />;
}
