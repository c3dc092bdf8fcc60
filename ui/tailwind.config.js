import colors from 'tailwindcss/colors';
import typography from '@tailwindcss/typography';

/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './*.{js,jsx}', './{app,frame,import,explorer,convert,backend,mail}/**/*.{js,jsx}'],
  // Part of the theme: the `dark` class on the document element switches every dark: variant.
  darkMode: 'class',
  theme: {
    extend: {
      colors: {
        primary: colors.blue,
      },
    },
  },
  plugins: [typography],
};
