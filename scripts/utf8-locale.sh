# Sourced by the scripts that build and test: file names in Hebrew need a locale that encodes
# UTF-8 (Wine names its files in the locale's character set, and a fresh Debian sets no locale).
# A caller's UTF-8 locale is kept; any other gives way to C.UTF-8, which every Debian has.
case "$(locale charmap 2>/dev/null)" in
  UTF-8) ;;
  *)
    export LC_ALL=C.UTF-8
    unset LANGUAGE
    ;;
esac
