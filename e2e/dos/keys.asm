; KEYS.COM: the sysop at the console, for the tests. Once run it stays
; resident and types an x on the BIOS keyboard (INT 16h 05h) about every two
; seconds, from the timer's tick (INT 1Ch).
;   nasm -f bin -o KEYS.COM keys.asm
        cpu     386
        org     100h

TICKS   equ     36              ; about 2 s of 18.2 ticks a second
X_KEY   equ     2D78h           ; the x key: scan code 2Dh, character 78h

start:  jmp     install

old1c   dd      0
count   dw      0

tick:   inc     word [cs:count]
        cmp     word [cs:count], TICKS
        jb      .on
        mov     word [cs:count], 0
        push    ax
        push    cx
        mov     ah, 05h
        mov     cx, X_KEY
        int     16h
        pop     cx
        pop     ax
.on:    jmp     far [cs:old1c]

install:
        mov     ax, 351Ch
        int     21h
        mov     [old1c], bx
        mov     [old1c + 2], es
        mov     ax, 251Ch
        mov     dx, tick
        int     21h
        mov     dx, (install - start + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
