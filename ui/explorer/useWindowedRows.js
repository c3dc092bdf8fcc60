/**
 * A list that draws only the rows in view: every row has the same height, so the rows in view follow from the scroll
 * position alone, and a folder of tens of thousands of items costs the page a few dozen row elements.
 */
import { useCallback, useLayoutEffect, useState } from 'react';

export const ROW_HEIGHT = 34;
// Rows drawn beyond each edge, so that a short scroll shows no gap before the next drawing.
const OVERSCAN = 10;
// Until the box is measured, as if it were a common window's height.
const UNMEASURED_HEIGHT = 800;

// Scrolling is a change to the page, made from a handler; the element itself is only held by the hook's state.
function scrollTo(box, top) {
  box.scrollTop = top;
}

/** The rows [first, last) to draw for `count` rows, the callback ref of the scrolling box, and a way to bring a row into view. */
export function useWindowedRows(count) {
  const [box, setBox] = useState(null);
  const [view, setView] = useState({ top: 0, height: UNMEASURED_HEIGHT });

  useLayoutEffect(() => {
    if (!box) return undefined;
    const measure = () => setView({ top: box.scrollTop, height: box.clientHeight || UNMEASURED_HEIGHT });
    measure();
    box.addEventListener('scroll', measure, { passive: true });
    const resized = new ResizeObserver(measure);
    resized.observe(box);
    return () => {
      box.removeEventListener('scroll', measure);
      resized.disconnect();
    };
  }, [box]);

  const showRow = useCallback(
    (index) => {
      if (!box) return;
      const top = index * ROW_HEIGHT;
      if (top < box.scrollTop) scrollTo(box, top);
      else if (top + ROW_HEIGHT > box.scrollTop + box.clientHeight) scrollTo(box, top + ROW_HEIGHT - box.clientHeight);
    },
    [box],
  );

  const first = Math.min(count, Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN));
  const last = Math.min(count, Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN);
  return { boxRef: setBox, first, last, totalHeight: count * ROW_HEIGHT, showRow };
}
