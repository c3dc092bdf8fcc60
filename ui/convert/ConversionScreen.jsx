import PlaceholderScreen from '../frame/PlaceholderScreen.jsx';

export default function ConversionScreen() {
  return <PlaceholderScreen name="Conversion" />;
}
