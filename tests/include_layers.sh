#!/usr/bin/env bash
# The layers hold in every include: the base includes none of the layers above it, the image
# layer neither the host nor the tool, the host neither the image layer nor the tool, no
# include climbs out of its folder ("../"), and only the host (and the tests' own seams,
# tests/seams) includes a platform's headers or asks which platform it is built for.
# Usage: include_layers.sh SOURCE_FOLDER
set -u
. "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"
cd "$1" || exit 1

# refuse WHAT FOLDER PATTERN [EXCEPT]: fails for every line of the sources in FOLDER (but not
# in its subfolders named EXCEPT) that matches the extended regular expression PATTERN.
refuse() {
  local what=$1 folder=$2 pattern=$3 found
  found=$(grep -rnE --include='*.cpp' --include='*.h' --exclude-dir="${4:-}" "$pattern" "$folder")
  [ -z "$found" ] || fail "$what:
$found"
}

refuse "the base includes a layer above it" src/base '^\s*#\s*include\s*"(host|image|tool)/'
refuse "the image layer includes the host or the tool" src/image '^\s*#\s*include\s*"(host|tool)/'
refuse "the host includes the image layer or the tool" src/host '^\s*#\s*include\s*"(image|tool)/'
for folder in src tests tools bench fuzz; do
  refuse "an include climbs out of its folder" "$folder" '^\s*#\s*include\s*"\.\./'
done
platform_headers='windows|winioctl|shellapi|io|unistd|fcntl|dirent|signal|poll|sched|termios|'
platform_headers+='pthread|iconv|langinfo|libintl|fuse[0-9a-z_]*|sys/[a-z_]+|linux/[a-z_]+'
for folder in src/base src/image src/tool tests tools fuzz; do
  refuse "a platform header outside the host" "$folder" \
    "^\\s*#\\s*include\\s*<($platform_headers)\\.h>" seams
  refuse "a test of the platform outside the host" "$folder" \
    '^\s*#\s*(if|ifdef|ifndef|elif).*(_WIN32|_WIN64|__linux__|__APPLE__|__unix__|_MSC_VER|__MINGW)' seams
done
finish include_layers
