import { Loader2 } from "lucide-react";
import { DuplicateDetective } from "./DuplicateDetective";
import { FolderInspector } from "./FolderDetailsPanel";
import { AddFolderCard, RegisteredPaths } from "./LibraryFolders";
import { CategoryBreakdown, FreshPool, LibraryBanner, LibraryBusy, LibraryTiles, RecentKits } from "./LibraryFigures";
import { busyHeading, categoriesByCount, freshShare } from "./libraryRules";
import { DuplicatesCard, RecatalogCard, ResetCard, SlicerCard } from "./LibraryToolCards";
import { TransientSlicer } from "./TransientSlicer";
import { useSoundLibrary } from "./useSoundLibrary";

// The sound library page: figures, scan folders, scans, re-catalog, history and the library tools.
// The state and its requests live in useSoundLibrary; each card is its own component.
export function SoundLibraryView({ apiBaseUrl }: { apiBaseUrl: string }) {
  const library = useSoundLibrary(apiBaseUrl);
  const { state, dispatch, loadStats, showBanner } = library;
  const { stats } = state;

  if (state.loading) {
    return (
      <div className="flex items-center justify-center py-16 text-[#aab3b7]" data-testid="library-loading">
        <Loader2 className="animate-spin" size={24} />
      </div>
    );
  }

  const total = stats?.total_sounds ?? 0;
  const categories = categoriesByCount(stats?.categories);
  const scanPaths = Array.isArray(stats?.scan_paths) ? stats.scan_paths : [];
  const recentKits = Array.isArray(stats?.recent_kits) ? stats.recent_kits : [];

  return (
    <div className="library-view flex flex-col gap-4 text-[#f4f0e7]" data-testid="library-view">
      {state.banner ? <LibraryBanner banner={state.banner} /> : null}
      {state.adding || state.rescanning || state.picking ? <LibraryBusy heading={busyHeading(state.adding, state.rescanning, state.folderInput)} /> : null}
      <LibraryTiles stats={stats} />
      {total > 0 ? <FreshPool fresh={freshShare(stats?.fresh_count, stats?.total_sounds)} /> : null}
      {categories.length > 0 ? <CategoryBreakdown categories={categories} /> : null}
      {total > 0 ? (
        <RecatalogCard recatalog={state.recatalog} onStart={() => void library.startRecatalog()} onStop={() => void library.stopRecatalog()} />
      ) : null}
      <SlicerCard onOpen={() => dispatch({ type: "dialog", dialog: "slicer", open: true })} />
      <DuplicatesCard onOpen={() => dispatch({ type: "dialog", dialog: "duplicates", open: true })} />
      <AddFolderCard library={library} />
      {scanPaths.length > 0 ? <RegisteredPaths library={library} scanPaths={scanPaths} /> : null}
      {recentKits.length > 0 ? <RecentKits kits={recentKits} /> : null}
      <ResetCard onClearHistory={() => void library.clearHistory()} onWipe={() => void library.wipe()} />

      {state.inspected !== null ? (
        <FolderInspector
          key={state.inspected}
          isOpen
          folderPath={state.inspected}
          apiBaseUrl={apiBaseUrl}
          onClose={() => dispatch({ type: "inspect", path: null })}
          onResumed={() => void loadStats()}
        />
      ) : null}
      <TransientSlicer
        isOpen={state.slicerOpen}
        apiBaseUrl={apiBaseUrl}
        onClose={() => {
          dispatch({ type: "dialog", dialog: "slicer", open: false });
          void loadStats();
        }}
        onPlaceOnPad={() => {
          showBanner("ok", "Transient extracted, tuned, and indexed into your library!");
          void loadStats();
        }}
      />
      <DuplicateDetective
        isOpen={state.duplicatesOpen}
        apiBaseUrl={apiBaseUrl}
        mode="library"
        onClose={() => dispatch({ type: "dialog", dialog: "duplicates", open: false })}
        onLibraryRefreshed={() => void loadStats()}
      />
    </div>
  );
}

export { SoundLibraryView as LibraryView };
