# Sourced by the measure-*.sh scripts: a scratch folder `$work` and the list `pids` of the
# processes they start; on exit every one of them is stopped and the folder removed.
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
