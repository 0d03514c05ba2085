#!/usr/bin/env bash
# The main job: installs what is missing, builds the suite in Release and renders a
# generated demonstration signal through every plug-in with the offline host, printing
# each plug-in's identity, parameters and CPU real-time factor. The rendered files are
# left in build/demo/. Until product plug-ins exist it renders through the test effect.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
seconds=${DEMO_SECONDS:-10}

bash "$root/tools/install-packages.sh"

generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DSUITE_SANITIZE=OFF
cmake --build "$build" -j "$(nproc)" --target vsthost plugins

# Product plug-ins are found by looking, so a new product needs no change here.
mapfile -t plugins < <(find "$build/plugins" -name '*.so' 2>/dev/null | sort)
if [ ${#plugins[@]} -eq 0 ]; then
  echo "No product plug-in is built yet: the demo renders through the test effect."
  plugins=("$build/test-plugins/TestGain/TestGain.so")
fi

mkdir -p "$build/demo"
summary=()
for plugin in "${plugins[@]}"; do
  name=$(basename "$plugin" .so)
  echo
  echo "=== $name"
  report=$("$build/bin/vsthost" "$plugin" --generate "$seconds" --output "$build/demo/$name.wav")
  echo "$report"
  summary+=("$(printf '%-16s %s' "$name" "$(echo "$report" | grep '^Real-time factor')")")
done

echo
echo "=== Real-time factors ($seconds s of generated audio, CPU seconds per second of audio)"
printf '%s\n' "${summary[@]}"
echo "Rendered files: $build/demo/"
