#!/usr/bin/env bash
# Builds the Debian package of a configured and built folder into a scratch
# folder and checks it: the files it lists, the link in /usr/bin, the
# dependencies dpkg-shlibdeps found, an install into a scratch root with
# dpkg --root, the desktop entry and metainfo as packaged, and lintian (no
# errors; its warnings are written to <build>/lintian-lumora.txt).
#   check_package.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/lumora-deb.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start=$(date +%s)
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G DEB failed"
fi
deb="$(ls "$work"/out/lumora_*.deb 2>/dev/null | head -n1)"
server_deb="$(ls "$work"/out/lumora-server_*.deb 2>/dev/null | head -n1)"
[ -n "$deb" ] || { cat "$work/cpack.log"; fail "no lumora .deb was made"; }
[ -n "$server_deb" ] || { cat "$work/cpack.log"; fail "no lumora-server .deb was made"; }
echo "packages: $(basename "$deb") ($(du -h "$deb" | cut -f1)), $(basename "$server_deb") ($(du -h "$server_deb" | cut -f1)), made in $(($(date +%s) - start)) s"

dpkg-deb -c "$deb" >"$work/contents"
for f in ./opt/lumora/lumora ./opt/lumora/libLumoraBus.so ./opt/lumora/libOperation.so ./opt/lumora/Statistics \
         ./opt/lumora/Upgrade ./opt/lumora/libUpdate.so ./opt/lumora/lumora-setup ./opt/lumora/configure.xml \
         ./opt/lumora/share/applications/lumora.desktop ./opt/lumora/locale/en/LC_MESSAGES/lumora.mo \
         ./usr/share/applications/lumora.desktop ./usr/share/metainfo/io.github.lumora.wallpaper.metainfo.xml \
         ./usr/share/doc/lumora/copyright ./usr/share/doc/lumora/changelog.gz ./opt/lumora/package-managed; do
  grep -q " $f\$" "$work/contents" || fail "the package has no $f"
done
# The reference server and the developer tools are not part of the product.
for f in lumora-server kit-gallery gallery/; do
  ! grep -q "/opt/lumora/$f" "$work/contents" || fail "the lumora package holds $f"
done
dpkg-deb -c "$server_deb" >"$work/server-contents"
for f in ./usr/bin/lumora-server ./lib/systemd/system/lumora-server.service; do
  grep -q " $f\$" "$work/server-contents" || fail "the lumora-server package has no $f"
done
# (cpack lists the empty folder of the packaging prefix; no file may be there.)
! grep -q " ./opt/.*[^/]\$" "$work/server-contents" || fail "the lumora-server package has files below /opt"
dpkg-deb --ctrl-tarfile "$server_deb" | tar -t | grep -q '^./postrm$' || fail "the lumora-server package has no postrm"
grep -q " ./usr/bin/lumora -> /opt/lumora/lumora\$" "$work/contents" || fail "no link /usr/bin/lumora -> /opt/lumora/lumora"
if grep -q "/share/icons/hicolor/" "$work/contents"; then
  for f in ./usr/share/icons/hicolor/48x48/apps/lumora.png ./usr/share/icons/hicolor/scalable/apps/lumora.svg; do
    grep -q " $f\$" "$work/contents" || fail "the package has no $f"
  done
fi
! grep -q " ./usr/local/" "$work/contents" || fail "files below /usr/local"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "depends: $depends"
for lib in libc6 libgtk-3-0 libcurl4; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib (dpkg-shlibdeps)"
done

# Install into a scratch root; the dependencies are the real system's business.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless --log=/dev/null \
     --path-exclude=/usr/share/man/* -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i into a scratch root"; }
[ -x "$root/opt/lumora/lumora" ] || fail "no /opt/lumora/lumora after dpkg -i"
[ "$(readlink "$root/usr/bin/lumora")" = /opt/lumora/lumora ] || fail "no /usr/bin/lumora link after dpkg -i"
dpkg --root="$root" -s lumora >/dev/null || fail "dpkg does not know the package"

desktop-file-validate "$root/usr/share/applications/lumora.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.lumora.wallpaper.metainfo.xml" || fail "appstreamcli validate"

# lintian: errors fail, warnings are recorded.
lintian --tag-display-limit 0 --allow-root "$deb" >"$work/lintian.txt" 2>&1 || true
cp "$work/lintian.txt" "$build/lintian-lumora.txt"
errors=$(grep -c '^E: ' "$work/lintian.txt" || true)
warnings=$(grep -c '^W: ' "$work/lintian.txt" || true)
echo "lintian: $errors errors, $warnings warnings (recorded in $build/lintian-lumora.txt)"
grep '^[EW]: ' "$work/lintian.txt" || true
[ "$errors" -eq 0 ] || fail "lintian reports errors"
# Kept for the install test (launcher_debian_install), which uses these packages.
rm -rf "$build/packages"
mkdir -p "$build/packages"
cp "$deb" "$server_deb" "$build/packages/"
echo "package checks passed"
