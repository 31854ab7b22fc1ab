// A determinate progress bar of the page's style (0 to 100).
export function Progress({ percent }: { percent: number }) {
  return (
    <div className="progress">
      <div className="progress-bar" style={{ width: `${percent}%` }} />
    </div>
  );
}
