import { makeDirectory, pathExists, resolveDesktopDirectory } from '../../backend/fileSystem.js';

const OUTPUT_FOLDER_NAME = 'ics-export';

/**
 * The default output folder, "ics-export" on the user's desktop, created when missing; "" when the desktop folder
 * cannot be found. A folder that cannot be tested or created is still the answer: the conversion reports it later.
 * @returns {Promise<string>}
 */
export async function getDefaultOutputPath() {
  let path;
  try {
    const desktop = await resolveDesktopDirectory();
    path = `${desktop}/${OUTPUT_FOLDER_NAME}`;
  } catch (error) {
    console.error('Error getting default output path:', error);
    return '';
  }
  try {
    if (!(await pathExists(path))) await makeDirectory(path);
  } catch (error) {
    console.warn('Could not create default directory, will use path anyway:', error);
  }
  return path;
}
