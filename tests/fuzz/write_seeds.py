#!/usr/bin/env python3
"""Writes the seed corpus: for every fuzz target one file per message type,
each holding one well-formed message as a receiver would see it.
   tests/fuzz/write_seeds.py   (rewrites tests/fuzz/corpus/)"""
import os
import struct

def u16(*values):
    return struct.pack('<' + 'H' * len(values), *values)

def record():
    name = b'Pirel'.ljust(20, b'\0')
    guild = b'no guild'.ljust(20, b'\0')
    body = (u16(1) + name + b'\0' + bytes([3]) + u16(0) + guild + b'\0' + u16(15, 15) +
            bytes([4]) + u16(60, 70, 80, 60, 70, 80, 100, 100) + b'\0' + u16(0) +
            b'\0\0\x01' + u16(100, 0, 0))
    assert len(body) == 80
    return body

chat = 'こんにちは'.encode('cp932')
MESSAGES = {
    11: ('RC_RECV_MYCHARACTER', record()),
    # The player's chosen name in the record's name field, "アリス".
    12: ('RC_SEND_MYNAME', u16(0) + 'アリス'.encode('cp932').ljust(20, b'\0') + bytes(58)),
    13: ('RC_POSITION', u16(2, 16, 15)),
    14: ('unused_14', bytes(6)),
    15: ('RC_CONFIG', u16(2) + bytes([8])),
    16: ('RC_SEND_CONFIG', u16(0) + bytes([1])),
    17: ('RC_ATTACKTO', u16(2, 1)),
    18: ('RC_SEND_ATTACKTO', u16(1, 2)),
    19: ('RC_CHATDATA', bytes([len(chat)]) + u16(2) + chat),
    20: ('RC_SEND_CHATDATA', bytes([len(chat)]) + u16(0) + chat),
    21: ('unused_21', bytes(14)),
    22: ('RC_EFFECT_COMMAND', u16(2, 1, 10)),
    23: ('RC_SEND_STATUS', u16(2) + bytes([100, 50])),
    24: ('RC_WATCH_STATUS', u16(2) + bytes([1])),
    25: ('RC_ASK_CHARACTERNAME', u16(2)),
    26: ('RC_SEND_CHARACTERNAME', bytes([5]) + u16(2) + b'\0' + b'Pirel'),
    27: ('RC_RECV_MYSTATUS', u16(1, 55, 70, 80)),
    28: ('RC_RECV_MYSTATUSLEVEL', u16(1, 60, 70, 80)),
    29: ('RC_MOVE_RIGHT', b''),
    30: ('RC_MOVE_LEFT', b''),
    31: ('RC_MOVE_DOWN', b''),
    32: ('RC_MOVE_UP', b''),
}

TARGETS = ['fuzz_framing', 'fuzz_server_connection', 'fuzz_client_session',
           'fuzz_client_messages']

# A name seed in the session target's corpus: a long name with control
# bytes, which the server refuses.
EXTRA = {
    'fuzz_client_session': {
        '12_RC_SEND_MYNAME_refused': bytes([12]) + u16(0) + b'\x1b[2J' + b'x' * 16 + bytes(58),
    },
}

here = os.path.dirname(os.path.abspath(__file__))
for target in TARGETS:
    folder = os.path.join(here, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for type_byte, (name, body) in MESSAGES.items():
        with open(os.path.join(folder, f'{type_byte}_{name}'), 'wb') as seed:
            seed.write(bytes([type_byte]) + body)
    for name, seed_bytes in EXTRA.get(target, {}).items():
        with open(os.path.join(folder, name), 'wb') as seed:
            seed.write(seed_bytes)
