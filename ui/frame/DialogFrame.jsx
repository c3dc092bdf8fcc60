import ModalLayer from './ModalLayer.jsx';

/**
 * The backdrop and panel that the dialogs share; a press on the backdrop closes, one on the panel not. `width` is the
 * panel's widest size.
 */
export default function DialogFrame({ label, onClose, width = 'max-w-3xl', children }) {
  return (
    <ModalLayer
      backdropClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/50 px-4 backdrop-blur-sm"
      backdropTestId="dialog-backdrop"
      onBackdrop={onClose}
      panelProps={{
        'aria-label': label,
        className: `max-h-[90vh] w-full ${width} overflow-hidden rounded-2xl border border-gray-200/70 bg-white/95 shadow-[0_30px_70px_-20px_rgba(0,0,0,0.4)] outline-none dark:border-gray-700/60 dark:bg-gray-900/90`,
      }}
    >
      {children}
    </ModalLayer>
  );
}
