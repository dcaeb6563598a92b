/* KORVANE.EXE: a small MZ program whose code, data and stack share one 64 KiB
   segment. The header has no relocations; CS and SS are the load segment, and
   the memory asked for is exactly the rest of that segment, so that DOS keeps
   the remainder free for the template's block. */
OUTPUT_FORMAT(binary)
ENTRY(_start)

/* The stack: about twice the deepest chain of the door's own frames, the
   rest for the interrupt handlers that run on it (docs/BENCHMARKS.md). */
STACK_RESERVE = 0x3000;

SECTIONS
{
  .header 0x20000 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT((__load_end + 32) % 512)                  /* bytes in the last page */
    SHORT((__load_end + 32 + 511) / 512)            /* pages in the file */
    SHORT(0)                                        /* relocations */
    SHORT(2)                                        /* header paragraphs */
    SHORT((0x10000 - __load_end + 15) / 16)         /* least extra paragraphs */
    SHORT((0x10000 - __load_end + 15) / 16)         /* most extra paragraphs */
    SHORT(0)                                        /* SS, from the load segment */
    SHORT(0xFFFC)                                   /* SP */
    SHORT(0)                                        /* checksum */
    SHORT(_start)                                   /* IP */
    SHORT(0)                                        /* CS, from the load segment */
    SHORT(0x1C)                                     /* relocation table */
    SHORT(0)                                        /* overlay */
    LONG(0)
  }

  .text 0 : AT(32)
  {
    *(.text.start)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*))) KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __load_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __bss_end = .;
  }

  /* DOSBox does not fault on a 64 KiB overrun, so it is refused here. */
  ASSERT(__bss_end + STACK_RESERVE <= 0x10000, "KORVANE.EXE: code, data and stack pass 64 KiB")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gcc_except_table*) }
}
