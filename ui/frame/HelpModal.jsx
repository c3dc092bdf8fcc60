import { CircleHelp, ExternalLink, FilePlus, RefreshCw, Rocket, Search, X } from 'lucide-react';

import { openUrl } from '../backend/shellCommands.js';
import { userGuideUrl } from '../settings/appSettings.js';
import DialogFrame from './DialogFrame.jsx';
import HelpTip from './HelpTip.jsx';

const tips = [
  {
    Icon: Rocket,
    colour: 'text-blue-600 dark:text-blue-400',
    heading: 'Getting Started',
    before: 'To begin using the Calyvex, start by importing your ICS files. Click on the',
    bold: ' Add ICS',
    after: ' button.',
  },
  {
    Icon: FilePlus,
    colour: 'text-green-600 dark:text-green-400',
    heading: 'Adding ICS Files',
    before: 'Add ICS files using drag & drop or the ',
    bold: 'Browse Files',
    after: ' option.',
  },
  {
    Icon: Search,
    colour: 'text-purple-600 dark:text-purple-400',
    heading: 'Exploring ICS Data',
    before: 'Browse folders, preview messages, and search content using the integrated ',
    bold: 'Explorer view',
    after: '.',
  },
  {
    Icon: RefreshCw,
    colour: 'text-orange-600 dark:text-orange-400',
    heading: 'Converting Files',
    before: 'Choose formats, apply date filters, and configure ',
    bold: 'conversion options',
    after: ' easily.',
  },
];

/** Short usage tips and a way to the user guide. */
export default function HelpModal({ isOpen, onClose }) {
  if (!isOpen) return null;

  const visitWebsite = () =>
    openUrl(userGuideUrl).catch((error) => console.error('Failed to open external link:', error));

  return (
    <DialogFrame label="Help & Support" onClose={onClose}>
      <div className="flex items-center justify-between px-6 pb-3 pt-4">
        <h2 className="text-lg font-semibold text-gray-900 dark:text-white">Help & Support</h2>
        <button
          type="button"
          aria-label="Close help"
          className="rounded-full p-1 text-gray-400 hover:bg-gray-100 hover:text-gray-600 dark:hover:bg-gray-800 dark:hover:text-gray-300"
          onClick={onClose}
        >
          <X aria-hidden="true" className="h-5 w-5" />
        </button>
      </div>
      <div role="tablist" aria-label="Help topics" className="border-b border-gray-200 px-6 dark:border-gray-700">
        <button
          type="button"
          role="tab"
          id="help-tab-general"
          aria-selected="true"
          aria-controls="help-panel-general"
          className="inline-block border-b-2 border-blue-600 pb-2 text-sm font-medium text-blue-600"
        >
          General
        </button>
      </div>
      <div
        role="tabpanel"
        id="help-panel-general"
        aria-labelledby="help-tab-general"
        className="max-h-[calc(90vh-180px)] overflow-y-auto px-6 py-5"
      >
        <div className="flex flex-col gap-2">
          {tips.map((tip) => (
            <HelpTip key={tip.heading} {...tip} />
          ))}
        </div>
        <div className="mt-4 flex items-center justify-between gap-3 rounded-xl border border-gray-200 bg-gradient-to-r from-gray-50 to-white p-3 dark:border-gray-700 dark:from-gray-800/50 dark:to-gray-800">
          <div className="flex items-center gap-3">
            <CircleHelp aria-hidden="true" className="h-5 w-5 text-blue-500" />
            <div className="text-[10px]">
              <div className="font-bold uppercase tracking-wider text-gray-900 dark:text-white">Need Help?</div>
              <div className="text-gray-500 dark:text-gray-400">Our support team is active 24/7.</div>
            </div>
          </div>
          <button
            type="button"
            className="flex items-center gap-1 rounded-lg bg-blue-600 px-3 py-1.5 text-xs font-semibold text-white shadow-sm shadow-blue-500/20 hover:bg-blue-700"
            onClick={visitWebsite}
          >
            Visit Website
            <ExternalLink aria-hidden="true" className="h-2.5 w-2.5" />
          </button>
        </div>
      </div>
      <div className="flex justify-end border-t border-gray-200 px-6 py-2 dark:border-gray-700">
        <button
          type="button"
          className="rounded-lg bg-blue-600 px-6 py-2 text-sm font-medium text-white hover:bg-blue-700"
          onClick={onClose}
        >
          Close
        </button>
      </div>
    </DialogFrame>
  );
}
