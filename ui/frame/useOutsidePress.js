import { useEffect } from 'react';

/**
 * While `active`, a mouse press outside the element of `containerRef` calls `onOutside`. It listens to the press,
 * not the click, so a press on another menu's button closes this menu before that click opens the other.
 */
export function useOutsidePress(active, containerRef, onOutside) {
  useEffect(() => {
    if (!active) return undefined;
    const handlePress = (event) => {
      const container = containerRef.current;
      if (container && !container.contains(event.target)) onOutside();
    };
    document.addEventListener('mousedown', handlePress);
    return () => document.removeEventListener('mousedown', handlePress);
  }, [active, containerRef, onOutside]);
}
