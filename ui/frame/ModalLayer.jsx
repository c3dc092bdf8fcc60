import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea, [tabindex]';

const focusablesOf = (panel) =>
  [...panel.querySelectorAll(FOCUSABLE)].filter((element) => element.tabIndex >= 0 && !element.closest('[inert]'));

/**
 * The one way a dialog is shown: over everything, in a layer of its own at the end of the page. While it is open
 * everything else on the page is inert (no pointer, no keyboard, no focus), focus moves into the dialog (to
 * `initialFocus` when given, else its first control) and Tab stays inside it; when it closes, focus goes back to the
 * control that had it before. A press on the backdrop itself calls `onBackdrop`; a press in the panel stays an
 * ordinary click, so links in it reach the page's link handling. No key closes the dialog: each dialog says how it
 * is left.
 *
 * Props: `panelProps` (the panel's label, class and test id), `backdropClassName`, `backdropTestId`, `onBackdrop`,
 * `initialFocus` (a ref), `children`.
 */
export default function ModalLayer({ panelProps, backdropClassName, backdropTestId, onBackdrop, initialFocus, children }) {
  const backdrop = useRef(null);
  const panel = useRef(null);

  useEffect(() => {
    const layer = backdrop.current;
    const opener = document.activeElement;
    // A dialog opened over another leaves the other inert as well; each restores only what it changed.
    const madeInert = [...document.body.children].filter((element) => element !== layer && !element.inert);
    for (const element of madeInert) element.inert = true;
    const first = initialFocus?.current || focusablesOf(panel.current)[0] || panel.current;
    first.focus();
    return () => {
      for (const element of madeInert) element.inert = false;
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
    };
    // Runs once per opening: the focus target is read when the dialog appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const keepTabInside = (event) => {
    if (event.key !== 'Tab') return;
    const controls = focusablesOf(panel.current);
    if (controls.length === 0) {
      event.preventDefault();
      return;
    }
    const at = controls.indexOf(document.activeElement);
    const next = event.shiftKey ? (at <= 0 ? controls.length - 1 : at - 1) : at === controls.length - 1 ? 0 : at + 1;
    event.preventDefault();
    controls[next].focus();
  };

  const pressBackdrop = (event) => {
    if (event.target === event.currentTarget) onBackdrop?.();
  };

  return createPortal(
    <div ref={backdrop} className={backdropClassName} data-testid={backdropTestId} onClick={pressBackdrop}>
      <div ref={panel} role="dialog" aria-modal="true" tabIndex={-1} onKeyDown={keepTabInside} {...panelProps}>
        {children}
      </div>
    </div>,
    document.body,
  );
}
