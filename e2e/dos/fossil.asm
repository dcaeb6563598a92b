; FOSSIL.COM: the tests' own FOSSIL driver, for COM1 alone, resident once
; run. It answers INT 14h's FOSSIL calls that a door makes (status, init,
; deinit, flush, peek, block read and block write) on the UART at 3F8h,
; polled, at 115200 bps, and passes every other call, and every other port,
; to the BIOS. Not a driver for a board: no buffers, no flow control.
; Built with -DCARRIER it reports carrier detect as DOSBox's null modem
; reports data set ready (up while the caller is connected), as a modem would.
;   nasm -f bin [-DCARRIER] -o FOSSIL.COM fossil.asm
        cpu     386
        org     100h

UART    equ     3F8h
LSR     equ     UART + 5
MSR     equ     UART + 6

start:  jmp     install

old14   dd      0
held    db      0               ; 1: `byte` came in and was peeked at
byte_in db      0

; A FOSSIL's mark: its signature at offset 6 of the handler, and the highest
; function at offset 8.
handler:
        jmp     short entry
        times   4 db 0
        dw      1954h
        db      1Bh
entry:  cmp     dx, 0
        jne     chain
        cmp     ah, 03h
        je      status
        cmp     ah, 04h
        je      init
        cmp     ah, 05h
        je      done
        cmp     ah, 08h
        je      flush
        cmp     ah, 0Ch
        je      peek
        cmp     ah, 18h
        je      read_block
        cmp     ah, 19h
        je      write_block
chain:  jmp     far [cs:old14]

; AX 1954h, BL the highest function, BH the FOSSIL revision. 8N1, divisor 1.
init:   push    dx
        mov     dx, UART + 3
        mov     al, 80h
        out     dx, al
        mov     dx, UART
        mov     al, 1
        out     dx, al
        inc     dx
        xor     al, al
        out     dx, al          ; the divisor's high byte, then (below) IER 0
        mov     dx, UART + 3
        mov     al, 03h
        out     dx, al
        mov     dx, UART + 1
        xor     al, al
        out     dx, al
        mov     dx, UART + 4
        mov     al, 03h         ; DTR and RTS
        out     dx, al
        pop     dx
        mov     ax, 1954h
        mov     bx, 051Bh
done:   iret

; AH the line status (bit 0 data, bit 5 room, bit 6 all sent), AL the modem
; status with bit 3 set.
status: push    dx
        mov     dx, LSR
        in      al, dx
        mov     ah, al
        or      ah, [cs:held]   ; a peeked byte is still data waiting
        mov     dx, MSR
        in      al, dx
%ifdef CARRIER
        test    al, 20h         ; carrier detect reported as data set ready is
        jz      .no_carrier
        or      al, 80h
.no_carrier:
%endif
        or      al, 08h
        pop     dx
        iret

flush:  push    ax
        push    dx
        mov     dx, LSR
.wait:  in      al, dx
        test    al, 40h
        jz      .wait
        pop     dx
        pop     ax
        iret

; Takes a received byte into `byte_in` when none is held; ZF clear when one is.
take:   cmp     byte [cs:held], 0
        jne     .have
        push    dx
        mov     dx, LSR
        in      al, dx
        test    al, 01h
        jz      .none
        mov     dx, UART
        in      al, dx
        mov     [cs:byte_in], al
        mov     byte [cs:held], 1
.none:  pop     dx
.have:  cmp     byte [cs:held], 0
        ret

peek:   call    take
        mov     ax, 0FFFFh
        jz      done
        xor     ah, ah
        mov     al, [cs:byte_in]
        iret

; ES:DI the buffer, CX its size; AX the bytes moved. Neither waits.
read_block:
        push    cx
        push    di
        xor     ax, ax
.next:  jcxz    .end
        push    ax
        call    take
        pop     ax
        jz      .end
        push    ax
        mov     al, [cs:byte_in]
        stosb
        mov     byte [cs:held], 0
        pop     ax
        inc     ax
        dec     cx
        jmp     .next
.end:   pop     di
        pop     cx
        iret

write_block:
        push    cx
        push    dx
        push    si
        mov     si, di
        xor     ax, ax
.next:  jcxz    .end
        push    ax
        mov     dx, LSR
        in      al, dx
        test    al, 20h
        pop     ax
        jz      .end
        push    ax
        mov     al, [es:si]
        mov     dx, UART
        out     dx, al
        pop     ax
        inc     si
        inc     ax
        dec     cx
        jmp     .next
.end:   pop     si
        pop     dx
        pop     cx
        iret

install:
        mov     ax, 3514h
        int     21h
        mov     [old14], bx
        mov     [old14 + 2], es
        mov     ax, 2514h
        mov     dx, handler
        int     21h
        mov     dx, (install - start + 100h + 15) / 16
        mov     ax, 3100h
        int     21h
