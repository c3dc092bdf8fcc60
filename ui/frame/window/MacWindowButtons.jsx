import { AlignJustify, Expand, Minus, X } from 'lucide-react';

function RoundButton({ label, colours, glyphColour, Glyph, onClick }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className={`no-drag group flex h-3 w-3 items-center justify-center rounded-full focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 focus-visible:ring-offset-1 dark:focus-visible:ring-offset-gray-800 ${colours}`}
    >
      <Glyph aria-hidden="true" className={`h-2 w-2 opacity-0 group-hover:opacity-100 ${glyphColour}`} strokeWidth={3} />
    </button>
  );
}

/** The three round buttons of the Mac style, at the left of the title bar. */
export default function MacWindowButtons({ maximized, onMinimize, onToggleMaximize, onClose }) {
  return (
    <div className="flex items-center gap-2 pl-4">
      <RoundButton label="Close" colours="bg-red-500 hover:bg-red-600" glyphColour="text-red-800" Glyph={X} onClick={onClose} />
      <RoundButton
        label="Minimize"
        colours="bg-yellow-500 hover:bg-yellow-600"
        glyphColour="text-yellow-800"
        Glyph={Minus}
        onClick={onMinimize}
      />
      <RoundButton
        label={maximized ? 'Restore' : 'Maximize'}
        colours="bg-green-500 hover:bg-green-600"
        glyphColour="text-green-800"
        Glyph={maximized ? AlignJustify : Expand}
        onClick={onToggleMaximize}
      />
    </div>
  );
}
