import en from './en.js';
import es from './es.js';
import fr from './fr.js';
import de from './de.js';
import it from './it.js';
import ru from './ru.js';
import nl from './nl.js';

// Insertion order is the order of the header's language menu.
export const translations = { en, es, fr, de, it, ru, nl };

export const languageCodes = Object.keys(translations);
