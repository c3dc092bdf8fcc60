import PlaceholderScreen from '../frame/PlaceholderScreen.jsx';

export default function ImportScreen() {
  return <PlaceholderScreen name="Import" />;
}
