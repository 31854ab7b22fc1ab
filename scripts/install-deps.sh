#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: prints nothing and touches nothing when all is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev
  libsqlite3-dev nlohmann-json3-dev libfmt-dev libssl-dev libcurl4-openssl-dev ca-certificates libxml2-dev
  xmlsec1 libxmlsec1-dev hledger
  libcpp-httplib-dev libmicrohttpd-dev libbrotli-dev uuid-dev libsecret-1-dev
  libicu-dev libcsv-dev libpoppler-cpp-dev libzip-dev libzstd-dev zlib1g-dev libxlsxwriter-dev poppler-utils tesseract-ocr
  tesseract-ocr-eng tesseract-ocr-vie libreoffice-calc-nogui libreoffice-writer-nogui fonts-dejavu-core
  fonts-noto-color-emoji
  libwebkit2gtk-4.1-dev
  libonig-dev python3-onnx python3-sentencepiece python3-numpy
  xvfb xauth dbus-x11 chromium curl minisign sqlite3 zip
)

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "[setup] cài đặt gói còn thiếu: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq >/dev/null
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "[setup] cài Node.js và npm" >&2
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi

# ONNX Runtime for the local embedding model: the shared library shipped in the npm package onnxruntime-node (its
# install scripts, which fetch GPU files, stay off) and the C API header of Debian's libonnxruntime-dev from the next
# release, fetched through the machine's configured Debian mirror. Only the header is taken from that package; the
# program loads the library at run time, so the model stays optional.
ort_root=${SOKARA_ONNXRUNTIME_ROOT:-/opt/sokara/onnxruntime}
ort_node_version=1.30.0
ort_header_release=trixie
ort_stamp="onnxruntime-node $ort_node_version; libonnxruntime-dev $ort_header_release"
if [ "$(cat "$ort_root/VERSION" 2>/dev/null)" != "$ort_stamp" ] || [ ! -f "$ort_root/lib/libonnxruntime.so.1" ] ||
   [ ! -f "$ort_root/include/onnxruntime_c_api.h" ]; then
  echo "[setup] cài ONNX Runtime (onnxruntime-node $ort_node_version, tiêu đề C của Debian $ort_header_release)" >&2
  case "$(uname -m)" in
    x86_64) ort_arch=x64 ;;
    aarch64) ort_arch=arm64 ;;
    *) echo "[setup] ONNX Runtime: kiến trúc $(uname -m) chưa được hỗ trợ" >&2; exit 1 ;;
  esac
  ort_work=$(mktemp -d)
  trap 'rm -rf "$ort_work"' EXIT
  chmod 755 "$ort_work"  # apt's download user must reach it
  npm install --ignore-scripts --no-save --no-audit --no-fund --loglevel=error --prefix "$ort_work/npm" \
    "onnxruntime-node@$ort_node_version" >/dev/null
  ort_lib="$ort_work/npm/node_modules/onnxruntime-node/bin/napi-v6/linux/$ort_arch/libonnxruntime.so.1"
  # The first Debian archive the machine already uses, asked for the next release's package list only.
  ort_mirror=$(apt-get indextargets --format '$(REPO_URI) $(LABEL) $(RELEASE)' 2>/dev/null |
    awk '$2 == "Debian" && $3 !~ /-/ { print $1; exit }')
  ort_mirror=${ort_mirror:-http://deb.debian.org/debian/}
  mkdir -p "$ort_work/apt/lists/partial" "$ort_work/apt/cache/archives/partial" "$ort_work/deb"
  chmod -R 755 "$ort_work/apt" "$ort_work/deb"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $ort_mirror $ort_header_release main" \
    >"$ort_work/apt/sources.list"
  ort_apt=(-o "Dir::Etc::SourceList=$ort_work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$ort_work/apt/lists" -o "Dir::Cache=$ort_work/apt/cache" -o APT::Sandbox::User=root -qq)
  apt-get "${ort_apt[@]}" update >/dev/null
  (cd "$ort_work/deb" && apt-get "${ort_apt[@]}" download libonnxruntime-dev >/dev/null)
  dpkg -x "$ort_work"/deb/libonnxruntime-dev_*.deb "$ort_work/deb/x"
  ort_header="$ort_work/deb/x/usr/include/onnxruntime/onnxruntime_c_api.h"
  "${sudo_cmd[@]}" install -D -m 0644 "$ort_lib" "$ort_root/lib/libonnxruntime.so.1"
  "${sudo_cmd[@]}" install -D -m 0644 "$ort_header" "$ort_root/include/onnxruntime_c_api.h"
  echo "$ort_stamp" | "${sudo_cmd[@]}" tee "$ort_root/VERSION" >/dev/null
  rm -rf "$ort_work"
  trap - EXIT
fi
