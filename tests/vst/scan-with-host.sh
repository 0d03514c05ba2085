#!/usr/bin/env bash
# Lets a real third-party host's plug-in scanner list a plug-in and compares what it saw.
#   scan-with-host.sh qtractor|ardour PLUGIN NAME VENDOR INPUTS OUTPUTS PARAMS UNIQUE_ID QTRACTOR_FLAGS
# UNIQUE_ID in hex (0x...). Exits 77 (skipped) when that host is not installed.
set -u
host=$1 plugin=$2 name=$3 vendor=$4 inputs=$5 outputs=$6 params=$7 unique=$8 qflags=$9
# A plug-in with an editor shows GUI among qtractor's flags.
has_editor=0
[[ ",$qflags," == *,GUI,* ]] && has_editor=1

first_existing() {
  for candidate in "$@"; do
    [ -x "$candidate" ] && { echo "$candidate"; return 0; }
  done
  return 1
}

case "$host" in
qtractor)
  scanner=$(first_existing /usr/lib/*/qtractor/qtractor_plugin_scan /usr/lib/qtractor/qtractor_plugin_scan) ||
    { echo "qtractor_plugin_scan is not installed: skipped"; exit 77; }
  # The scanner reads "TYPE:path" lines and answers one line per plug-in found.
  got=$(echo "VST:$plugin" | timeout 60 "$scanner" 2>/dev/null | grep '^VST|')
  want="VST|$name|$inputs:$outputs|0:0|$params:0|$qflags|$plugin|0|$unique"
  ;;
ardour)
  scanner=$(first_existing $(ls -d /usr/lib/ardour*/ardour-vst-scanner 2>/dev/null | sort -rV)) ||
    { echo "ardour-vst-scanner is not installed: skipped"; exit 77; }
  # The scanner writes a cache below $HOME and needs Ardour's own libraries.
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  output=$(HOME=$home XDG_CACHE_HOME=$home/.cache LD_LIBRARY_PATH=$(dirname "$scanner") \
           timeout 60 "$scanner" -f -v "$plugin" 2>&1)
  got=$(echo "$output" | grep -o '<VST2Info [^>]*>' | sed -e 's/ version="[^"]*"//')
  want="<VST2Info id=\"$((unique))\" name=\"$name\" creator=\"$vendor\" category=\"Effect\" n_inputs=\"$inputs\" n_outputs=\"$outputs\" n_midi_inputs=\"0\" n_midi_outputs=\"0\" is_instrument=\"0\" can_process_replace=\"1\" has_editor=\"$has_editor\">"
  ;;
*)
  echo "unknown host $host"; exit 2 ;;
esac

echo "scanner: $scanner"
echo "want: $want"
echo "got:  $got"
[ "$got" = "$want" ]
