import { centerWindow, setWindowMinSize, setWindowResizable, setWindowSize } from '../../backend/windowCommands.js';

const WIDTH = 1000;
const HEIGHT = 600;

// Each step waits for the one before, so the window receives them in this order.
async function resizeSteps() {
  await setWindowSize(WIDTH, HEIGHT);
  await setWindowMinSize(WIDTH, HEIGHT);
  await setWindowResizable(true);
  await centerWindow();
}

/**
 * Makes the main window resizable with its creation size as the smallest size, and centres it. A failure is tried
 * once more from the first step; after a second failure the window stays as it was created.
 */
export async function prepareMainWindow() {
  try {
    await resizeSteps();
    console.log('✅ Window smoothly resized to main app size: 1000x600');
  } catch (error) {
    console.error('❌ Failed to resize window to main app:', error);
    try {
      await resizeSteps();
      console.log('✅ Window resized with fallback API: 1000x600');
    } catch (retryError) {
      console.error('❌ Fallback resize also failed:', retryError);
    }
  }
}
