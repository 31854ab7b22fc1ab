#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: prints nothing and touches nothing when all is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev
  libgtest-dev libgmock-dev
  libsqlite3-dev nlohmann-json3-dev libfmt-dev libssl-dev libcurl4-openssl-dev ca-certificates libxml2-dev
  xmlsec1 libxmlsec1-dev hledger
  libcpp-httplib-dev libmicrohttpd-dev libbrotli-dev uuid-dev libsecret-1-dev
  libicu-dev libpoppler-cpp-dev libzip-dev libzstd-dev zlib1g-dev libxlsxwriter-dev poppler-utils tesseract-ocr
  tesseract-ocr-eng tesseract-ocr-vie libreoffice-calc-nogui libreoffice-writer-nogui fonts-dejavu-core
  libwebkit2gtk-4.1-dev
  xvfb xauth dbus-x11 chromium curl minisign sqlite3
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
