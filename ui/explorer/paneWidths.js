export const FOLDER_PANE_DEFAULT = 240;
export const LIST_PANE_DEFAULT = 450;
export const FOLDER_PANE_LIMITS = { min: 150, max: 400 };
export const LIST_PANE_LIMITS = { min: 200, max: 800 };

/** The width a drag gives a pane: the width it started from plus the pointer's movement, within the limits. */
export function draggedWidth(startWidth, startX, pointerX, limits) {
  return Math.min(limits.max, Math.max(limits.min, startWidth + (pointerX - startX)));
}

/**
 * Shrinks the panes when the window no longer holds them beside a useful item view. Both new widths come from the
 * widths before the adjustment; the folder width counts also where the folder pane is not shown.
 * @returns {{ folder: number, list: number }}
 */
export function fitPanesToWindow(innerWidth, folder, list) {
  const available = innerWidth - 32;
  if (folder + list <= available - 200) return { folder, list };
  return {
    folder: folder > 250 ? Math.max(200, available - list - 200) : folder,
    list: list > 300 ? Math.max(250, available - folder - 200) : list,
  };
}
