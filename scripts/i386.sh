# Sourced by setup.sh and test.sh: can this machine run the shipped 32-bit program under Wine?
#   i386_kernel     0 when the kernel runs i386 Linux programs; I386_WHY says why not
#   i386_wine       0 when, besides, Debian's 32-bit Wine (wine32:i386) is installed
# AUTOREG_I386=no makes both answer "no" without probing, so the path of a machine that
# cannot is testable on one that can.

# Writes a 96-byte static i386 ELF program whose only instruction sequence is exit(7) through
# int 0x80, runs it and wants 7 back. No compiler or i386 library is needed, so the answer is
# known before anything is installed, and it is the kernel's answer: a kernel built without
# 32-bit emulation refuses the file ("Exec format error").
i386_kernel() {
  I386_WHY=""
  if [ "${AUTOREG_I386:-}" = no ]; then
    I386_WHY="AUTOREG_I386=no"
    return 1
  fi
  local dir prog rc
  dir=$(mktemp -d)
  prog="$dir/exit7"
  {
    # ELF header: 32-bit, little-endian, executable, machine 3 (i386), entry 0x08048054,
    # program headers at 52, one of them, no sections.
    printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    printf '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00'
    printf '\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'
    # One loadable segment: the whole file at 0x08048000, read and execute.
    printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'
    printf '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
    # mov eax, 1 (exit); mov ebx, 7; int 0x80
    printf '\xb8\x01\x00\x00\x00\xbb\x07\x00\x00\x00\xcd\x80'
  } >"$prog"
  chmod +x "$prog"
  local said
  said=$("$prog" 2>&1) && rc=0 || rc=$?
  rm -rf "$dir"
  if [ "$rc" -eq 7 ]; then
    return 0
  fi
  said=$(printf '%s' "$said" | tail -n 1 | sed 's/^.*: //')
  I386_WHY="this kernel does not run i386 programs (a static i386 test program gave exit code $rc${said:+: $said})"
  return 1
}

i386_wine() {
  i386_kernel || return 1
  if [ ! -x /usr/lib/wine/wine ]; then
    I386_WHY="wine32:i386 is not installed (scripts/setup.sh installs it on this machine)"
    return 1
  fi
  return 0
}
