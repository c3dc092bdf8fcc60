import {
  blogUrl,
  copyrightNotice,
  legalNotice,
  makerBrandName,
  makerBrandText,
  makerHomeUrl,
  makerTagline,
  productName,
  productVersion,
  supportEmail,
  supportPageUrl,
} from '../settings/appSettings.js';
import DialogFrame from './DialogFrame.jsx';

const labelClass = 'text-xs uppercase tracking-wide text-gray-500';
const linkClass = 'text-sm text-blue-600 hover:underline dark:text-blue-400';

function ExternalAddress({ href, children, className = linkClass }) {
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" className={className}>
      {children}
    </a>
  );
}

const withoutScheme = (url) => url.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '');

/** The maker and product information. */
export default function AboutModal({ isOpen, onClose }) {
  if (!isOpen) return null;
  const title = `About ${makerBrandText}`;

  return (
    <DialogFrame label={title} onClose={onClose}>
      <div className="flex items-center justify-between px-6 py-4">
        <div>
          <h2 className="text-lg font-semibold text-gray-900 dark:text-white">{title}</h2>
          <p className="text-xs text-gray-500 dark:text-gray-400">Company & product information</p>
        </div>
        <button
          type="button"
          aria-label="Close about"
          className="text-gray-400 hover:text-gray-600 dark:hover:text-gray-300"
          onClick={onClose}
        >
          <svg aria-hidden="true" viewBox="0 0 24 24" className="h-6 w-6" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round">
            <path d="M6 6l12 12M18 6L6 18" />
          </svg>
        </button>
      </div>
      <div className="flex max-h-[calc(90vh-140px)] flex-col gap-6 overflow-y-auto px-6 py-5">
        <div className="flex items-center gap-3">
          <img src="/logo.png" alt={makerBrandText} className="h-14 w-14" />
          <div>
            <div className="text-3xl font-bold">
              <span className="text-[#25306a] dark:text-blue-400">{makerBrandName.first}</span>
              <span className="text-[#277ab9]">{makerBrandName.second}</span>
              <sup className="text-sm">®</sup>
            </div>
            <div className="text-gray-500 dark:text-gray-400">{makerTagline}</div>
          </div>
        </div>
        <div className="grid gap-5 md:grid-cols-2">
          <div>
            <div className={labelClass}>Product</div>
            <div className="text-sm font-medium text-gray-900 dark:text-white">{productName}</div>
            <div className="text-xs text-gray-600 dark:text-gray-400">Version {productVersion}</div>
          </div>
          <div>
            <div className={labelClass}>Support</div>
            <a href={`mailto:${supportEmail}`} className={linkClass}>
              {supportEmail}
            </a>
          </div>
        </div>
        <div className="grid gap-5 md:grid-cols-2">
          <div>
            <div className={labelClass}>Blog</div>
            <ExternalAddress href={blogUrl}>{blogUrl}</ExternalAddress>
          </div>
          <div>
            <div className={labelClass}>Support</div>
            <ExternalAddress href={supportPageUrl}>{supportPageUrl}</ExternalAddress>
          </div>
        </div>
        <div className="rounded-xl border border-gray-200 bg-gray-100 p-4 text-xs leading-relaxed text-gray-700 dark:border-gray-700 dark:bg-gray-800 dark:text-gray-300">
          <strong>Warning:</strong> {legalNotice}
        </div>
        <div className="border-t border-gray-200 pt-4 dark:border-gray-700">
          <div className="text-xs text-gray-600 dark:text-gray-400">{copyrightNotice}</div>
          <ExternalAddress href={makerHomeUrl} className="text-xs text-blue-600 hover:underline dark:text-blue-400">
            {withoutScheme(makerHomeUrl)}
          </ExternalAddress>
        </div>
      </div>
      <div className="flex justify-end border-t border-gray-200 px-6 py-4 dark:border-gray-700">
        <button
          type="button"
          className="rounded-lg bg-blue-600 px-6 py-2 text-sm font-medium text-white hover:bg-blue-700"
          onClick={onClose}
        >
          OK
        </button>
      </div>
    </DialogFrame>
  );
}
