import PlaceholderScreen from '../frame/PlaceholderScreen.jsx';

export default function ExplorerScreen() {
  return <PlaceholderScreen name="Explorer" />;
}
