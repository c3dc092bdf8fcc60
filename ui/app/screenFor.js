import ConversionScreen from '../convert/ConversionScreen.jsx';
import ExplorerScreen from '../explorer/ExplorerScreen.jsx';
import ImportScreen from '../import/ImportScreen.jsx';

/** The screen component of a screen id; every id other than "explorer" and "convert" shows the Import screen. */
export function screenFor(currentScreen) {
  if (currentScreen === 'explorer') return ExplorerScreen;
  if (currentScreen === 'convert') return ConversionScreen;
  return ImportScreen;
}
