; Writes the pattern of pattern.h to $7E0E84..$7E10C1 once, then spins with
; NMI and IRQ off and never touches WRAM again, so a value edited into a save
; state is still there when the state is loaded. With cartridge RAM it first
; writes a save slot there, as a game saves.
; Assemble with -D CART_RAM=1 for the variant with 8 KiB of cartridge RAM.

.p816
.smart -

.ifndef CART_RAM
CART_RAM = 0
.endif

.include "pattern.inc"           ; PATTERN_WRAM, PATTERN_LENGTH, from pattern.h

.segment "CODE"

reset:
        sei
        clc
        xce                     ; native mode
        rep #$38                ; 16-bit A, X, Y; binary arithmetic
.a16
.i16
        ldx #$1FFF
        txs
        lda #$0000
        tcd
        sep #$20
.a8
        pha
        plb                     ; data bank $00
        stz $4200               ; no NMI, no IRQ, no auto joypad read
        lda #$80
        sta $2100               ; forced blank
.if CART_RAM
        ldx #$0000
slot:                           ; a save slot, byte i = i ^ $A5 (pattern.h's saveSlotByte)
        txa
        eor #$A5
        sta f:$700000,x         ; cartridge RAM of a LoROM cartridge
        inx
        cpx #$0100
        bne slot
.endif
        ldx #$0000
copy:
        lda f:pattern,x
        sta f:PATTERN_WRAM,x
        inx
        cpx #PATTERN_LENGTH
        bne copy
spin:
        bra spin

interrupt:
        rti

.segment "RODATA"
pattern:
        .incbin "pattern.bin"
.assert * - pattern = PATTERN_LENGTH, error, "pattern.bin does not match PATTERN_LENGTH"

.segment "HEADER"
.if CART_RAM
        .byte "THALORIM TEST SRAM   "   ; title, 21 bytes
.else
        .byte "THALORIM TEST        "
.endif
        .byte $20                       ; LoROM, slow ROM
.if CART_RAM
        .byte $02                       ; ROM + RAM + battery
.else
        .byte $00                       ; ROM only
.endif
        .byte $07                       ; 128 KiB of ROM
.if CART_RAM
        .byte $03                       ; 8 KiB of cartridge RAM
.else
        .byte $00
.endif
        .byte $01                       ; North America
        .byte $00                       ; developer: not $33, which would call for an extended header
        .byte $00                       ; version
        .word $FFFF, $0000              ; complement and checksum, filled in by rom_tool

.segment "VECTORS"
        ; native: -, -, COP, BRK, ABORT, NMI, -, IRQ
        .word 0, 0, interrupt, interrupt, interrupt, interrupt, 0, interrupt
        ; emulation: -, -, COP, -, ABORT, NMI, RESET, IRQ/BRK
        .word 0, 0, interrupt, 0, interrupt, interrupt, reset, interrupt
