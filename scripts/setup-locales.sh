#!/usr/bin/env bash
# Makes the zh_CN.UTF-8 locale available, so the tests can start the program
# under it: Debian generates no Chinese locale by default. Un-comments it in
# /etc/locale.gen (Debian package locales) and runs locale-gen, only when it
# is missing.
set -euo pipefail

if locale -a 2>/dev/null | grep -qiE '^zh_CN\.utf-?8$'; then
  exit 0
fi
if [[ ! -f /etc/locale.gen ]] || ! command -v locale-gen >/dev/null; then
  echo "The zh_CN.UTF-8 locale is missing and so is locale-gen: install the Debian package locales." >&2
  exit 1
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "The zh_CN.UTF-8 locale is missing; run as root to generate it." >&2
  exit 1
fi
if grep -qE '^#\s*zh_CN\.UTF-8 UTF-8' /etc/locale.gen; then
  sed -i -E 's/^#\s*(zh_CN\.UTF-8 UTF-8)/\1/' /etc/locale.gen
elif ! grep -qE '^zh_CN\.UTF-8 UTF-8' /etc/locale.gen; then
  echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
fi
locale-gen
