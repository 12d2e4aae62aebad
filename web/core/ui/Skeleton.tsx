// Loading placeholders: grey bars with a moving sheen.

/** Width of row i for a base and a spread, in per cent. */
export function varyingWidth(row: number, base: number, spread: number): string {
  return `${base + ((row * 37) % spread)}%`;
}

export function SkeletonBar({ width = "100%", height = 12 }: { width?: number | string; height?: number }) {
  return <span className="skeleton" style={{ width, height }} aria-hidden="true" />;
}

function rows(count: number): number[] {
  return Array.from({ length: count }, (_, i) => i);
}

export function MailListSkeleton({ count = 6 }: { count?: number }) {
  return (
    <div className="skeleton-set" aria-busy="true">
      {rows(count).map((i) => (
        <div key={i} className="skeleton-row">
          <span className="skeleton skeleton-circle" style={{ width: 34, height: 34 }} aria-hidden="true" />
          <div className="skeleton-lines">
            <SkeletonBar width={varyingWidth(i, 30, 25)} height={11} />
            <SkeletonBar width={varyingWidth(i, 55, 30)} height={11} />
          </div>
        </div>
      ))}
    </div>
  );
}

export function OverviewNumbersSkeleton({ count = 3 }: { count?: number }) {
  return (
    <div className="skeleton-set skeleton-numbers" aria-busy="true">
      {rows(count).map((i) => (
        <div key={i} className="skeleton-block">
          <SkeletonBar width={56} height={26} />
          <SkeletonBar width={92} height={12} />
          <SkeletonBar width={120} height={10} />
        </div>
      ))}
    </div>
  );
}

export function EventLinesSkeleton({ count = 3 }: { count?: number }) {
  return (
    <div className="skeleton-set" aria-busy="true">
      {rows(count).map((i) => (
        <div key={i} className="skeleton-row">
          <SkeletonBar width={52} height={12} />
          <SkeletonBar width={varyingWidth(i, 46, 38)} height={12} />
        </div>
      ))}
    </div>
  );
}

export function StackSkeleton({ count = 3, height = 74 }: { count?: number; height?: number }) {
  return (
    <div className="skeleton-set" aria-busy="true">
      {rows(count).map((i) => (
        <SkeletonBar key={i} height={height} />
      ))}
    </div>
  );
}

export function DaySkeleton({ count = 4 }: { count?: number }) {
  return (
    <div className="skeleton-set" aria-busy="true">
      {rows(count).map((i) => (
        <div key={i} className="skeleton-row">
          <SkeletonBar width={46} height={15} />
          <div className="skeleton-lines">
            <SkeletonBar width={varyingWidth(i, 42, 34)} height={14} />
            <SkeletonBar width={varyingWidth(i + 1, 24, 20)} height={11} />
          </div>
        </div>
      ))}
    </div>
  );
}

export function BoardSkeleton({ columns = 4 }: { columns?: number }) {
  return (
    <div className="skeleton-set skeleton-board" aria-busy="true">
      {rows(columns).map((column) => (
        <div key={column} className="skeleton-column">
          <SkeletonBar width={86} height={13} />
          {rows(column === 0 ? 2 : 1).map((card) => (
            <SkeletonBar key={card} height={96} />
          ))}
        </div>
      ))}
    </div>
  );
}
