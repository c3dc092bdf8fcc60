/** Stands where a screen will be until that screen is built: it names the screen and nothing more. */
export default function PlaceholderScreen({ name }) {
  return (
    <section data-screen={name} className="flex h-full items-center justify-center text-gray-500 dark:text-gray-400">
      {name}
    </section>
  );
}
