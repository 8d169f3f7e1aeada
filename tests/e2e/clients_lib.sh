# shellcheck shell=bash
# Sourced by the client scenarios after lib.sh: paths of the prefix and the
# shortcuts the program made.

# The Linux path of a path on the prefix's C: drive.
winepath_unix() {  # WINDOWS-PATH
  local path=${1//\\//}
  printf '%s' "$WINEPREFIX/drive_c/${path#[Cc]:/}"
}

# One field of lnkinfo's report, read from standard input.
lnk_field() {  # NAME
  sed -n "s/^\t$1[ \t]*: //p"
}

# The shortcuts of one installation's desktop folder, one path a line, sorted.
desktop_links() {  # FOLDER-NAME
  find -L "$WINEPREFIX/drive_c/users" -path "*/Microsoft Dynamics NAV/$1/*.lnk" 2>/dev/null | sort
}
