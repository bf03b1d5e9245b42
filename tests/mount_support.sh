# What the mount's test scripts share: a mount started in the background and waited for, and
# its end with the run's status. Sourced after script_support.sh, with $tool set.

# start_mount IMAGE FOLDER [OPTION...]: mounts in the background (its standard error in
# FOLDER.err, its pid in $mount_pid) and waits until the folder is mounted, or the run ended.
start_mount() {
  local image=$1 folder=$2
  shift 2
  mkdir -p "$folder"
  "$tool" "$image" --mount "$folder" "$@" 2>"$folder.err" &
  mount_pid=$!
  while ! mountpoint -q "$folder"; do
    kill -0 "$mount_pid" 2>/dev/null || return 1
    sleep 0.05
  done
}
# stop_mount FOLDER: unmounts and leaves the run's status in $mount_status.
stop_mount() {
  fusermount3 -u "$1" || fail "$1 could not be unmounted"
  wait "$mount_pid"
  mount_status=$?
}
# end_mount: waits (at most 20 s) for the mount's run to end by itself, its status in
# $mount_status; 124 where it had to be killed.
end_mount() {
  local tenths=0
  while kill -0 "$mount_pid" 2>/dev/null && [ "$tenths" -lt 200 ]; do
    sleep 0.1
    tenths=$((tenths + 1))
  done
  if kill -0 "$mount_pid" 2>/dev/null; then
    kill -KILL "$mount_pid"
    wait "$mount_pid" 2>/dev/null
    mount_status=124
  else
    wait "$mount_pid"
    mount_status=$?
  fi
}
