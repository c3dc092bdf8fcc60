import { useCallback, useState } from 'react';

import { useAppActions, useAppState } from '../frame/store/useApp.js';
import DetectedFilesPanel from './DetectedFilesPanel.jsx';
import DetectionProgress from './DetectionProgress.jsx';
import DragOverlay from './DragOverlay.jsx';
import EmptyImportBox from './EmptyImportBox.jsx';
import ImportedFilesPanel from './ImportedFilesPanel.jsx';
import ImportFooter from './ImportFooter.jsx';
import { candidateFromFileEntry, candidateFromPath, isCalendarPath } from './importCandidates.js';
import { INITIAL_TABLE_HEIGHT } from './importDisplay.js';
import ManualImportTools from './ManualImportTools.jsx';
import ModeBar from './ModeBar.jsx';
import TableResizeHandle from './TableResizeHandle.jsx';
import { useDetection } from './useDetection.js';
import { useFileDrops } from './useFileDrops.js';
import { statSize, useImportAdder } from './useImportAdder.js';
import { usePickers } from './usePickers.js';

async function droppedCandidates(paths) {
  const candidates = [];
  for (const path of paths.filter(isCalendarPath)) {
    let size = null;
    try {
      size = await statSize(path);
    } catch (failure) {
      console.error('Error getting file size:', failure);
    }
    candidates.push(candidateFromPath(path, size));
  }
  return candidates;
}

/**
 * Step 1 of 3: bring calendar files in by picker, folder scan, drag and drop or from what the detection found. Every
 * file is opened once by the engine and listed as ready or with its error; Next goes on to the Explorer.
 */
export default function ImportScreen() {
  const pstFiles = useAppState((state) => state.pstFiles);
  const { setScreen } = useAppActions();
  const [mode, setMode] = useState('manual');
  const [selected, setSelected] = useState([]);
  const [search, setSearch] = useState('');
  const [tableHeight, setTableHeight] = useState(INITIAL_TABLE_HEIGHT);
  const [dragging, setDragging] = useState(false);
  const { addCandidates, removeEntry } = useImportAdder();
  const detection = useDetection({ onSuccessfulButtonRun: () => setSelected([]) });

  // Every adding step starts by ending the drag look, whatever brought the files.
  const add = useCallback(
    (candidates) => {
      setDragging(false);
      return addCandidates(candidates);
    },
    [addCandidates],
  );
  const pickers = usePickers(add);
  useFileDrops({
    onDragging: setDragging,
    onDrop: async (paths) => {
      const candidates = await droppedCandidates(paths);
      if (candidates.length > 0) await add(candidates);
    },
  });

  const toggle = (path) =>
    setSelected((chosen) => (chosen.includes(path) ? chosen.filter((p) => p !== path) : [...chosen, path]));
  const importSelected = () => {
    // A selected path whose record has left the list (a rescan emptied it) is skipped.
    const records = new Map(detection.detected.map((entry) => [entry.path, entry]));
    const candidates = selected.filter((path) => records.has(path)).map((path) => candidateFromFileEntry(records.get(path)));
    setSelected([]);
    add(candidates);
  };

  const manual = mode === 'manual';
  const searching = detection.detecting && detection.detected.length === 0;
  return (
    <section data-screen="Import" className="relative flex h-full flex-col">
      {dragging && <DragOverlay />}
      {/* Nothing in the column shrinks: it scrolls instead, so the tables keep their heights. */}
      <div className="flex flex-1 flex-col gap-4 overflow-y-auto px-6 py-4 *:shrink-0">
        <ModeBar mode={mode} onModeChange={setMode} detectedCount={detection.detected.length} />
        {manual ? (
          <ManualImportTools
            busy={pickers.busy}
            dragging={dragging}
            onImportFiles={pickers.importFiles}
            onAddFolder={pickers.addFolder}
          />
        ) : searching ? (
          <DetectionProgress progress={detection.progress} onCancel={detection.cancel} />
        ) : (
          <DetectedFilesPanel
            detection={detection}
            search={search}
            onSearch={setSearch}
            selected={selected}
            onSelectAll={() => setSelected(detection.detected.map((entry) => entry.path))}
            onClearSelection={() => setSelected([])}
            onToggle={toggle}
            onImportSelected={importSelected}
            dragging={dragging}
            tableHeight={tableHeight}
          />
        )}
        {!manual && pstFiles.length > 0 && <TableResizeHandle height={tableHeight} onResize={setTableHeight} />}
        {pstFiles.length > 0 && <ImportedFilesPanel files={pstFiles} dragging={dragging} onRemove={removeEntry} />}
        {manual && pstFiles.length === 0 && <EmptyImportBox dragging={dragging} />}
      </div>
      <ImportFooter canGoNext={pstFiles.some((file) => file.status === 'ready')} onNext={() => setScreen('explorer')} />
    </section>
  );
}
