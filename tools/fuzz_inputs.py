#!/usr/bin/env python3
"""Writes the fuzz targets' dictionaries and seed inputs into a folder.

usage: fuzz_inputs.py KEYWORDS OUT

KEYWORDS holds the interpreter's command words, one a line (fuzz_interp
writes it from the command table), so that every command, the ones added
later included, has its dictionary entry and its seeds. OUT receives
NAME.dict for each target and seeds_NAME/ folders: real-shaped files from
tests/fixtures for the readers (some just beyond 4 and 8 KiB, a few of 64 KiB), and short
sessions that use every command for the interpreter.
"""
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', 'tests', 'fixtures')
FX = '/TMP/VELMOR_FUZZ_INTERP/'   # the fixture folder, as the interpreter's inputs type it

# Arguments a command may take, tried with every keyword.
ARGUMENTS = ['', '0', '1', '5', '-1', '45', '1e300', 'ON', 'OFF', 'NONE', 'AOS', 'MAG', 'EL',
             'TEXT', 'CSV', 'JSON', '"ORBITAL LAB"', '2026 DEC 21 1830', '0100', '0:30',
             FX + 'SATS.TLE', FX + 'SATS.JSON', FX + 'MAGS.TXT', 'OUT.SVG',
             'http://fuzz.example/sats.tle SATS2.TLE']

# Ways into a session: nothing, a typed set, a set from each kind of file.
PRELUDES = [
    '',
    'NAME "TYPED" EPOCH 26355.5 I 51.6 RAAN 125 E .0005 AOP 90 MA 270 MM 15.5 B .0003\n',
    'OPEN ' + FX + 'SATS.TLE\nLOAD "ORBITAL LAB"\n',
    'OPEN ' + FX + 'SATS.JSON\nLOAD "WEATHERSAT 7"\n',
    'MAGNITUDES ' + FX + 'MAGS.TXT\nOPEN ' + FX + 'SATS.TLE\nNEXT\n',
]
WINDOW = 'LAT 40 LON -105 HEIGHT 1.6\nSTART 2026 DEC 21 0000 STOP 2026 DEC 22 0000 STEP 0010\n'

# The answers of the stand-in server, after a NUL in an interpreter input.
ANSWERS = [
    'HTTP/1.1 200 OK\r\nContent-Length: {n}\r\nLast-Modified: Mon, 21 Dec 2026 10:00:00 GMT\r\n\r\n{body}',
    'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n{hexn}\r\n{body}\r\n0\r\n\r\n',
    'HTTP/1.1 304 Not Modified\r\n\r\n',
    'HTTP/1.1 302 Found\r\nLocation: http://fuzz.example/other.tle\r\nContent-Length: 0\r\n\r\n',
    'HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found',
    'HTTP/1.1 200 OK\r\nContent-Length: 99999\r\n\r\n{body}',
    'HTTP/1.1 200 OK\r\n\r\n<html>a login page</html>',
]

READER_DICTS = {
    'readel': ['1 ', '2 ', 'U ', '00000-0', '-1', '+0', '.', '\\x0d\\x0a', '\\x0a', '\\x09', '0  999',
               ' 51.6400', ' 99999', 'A0001', '26355.50000000', '.00016000'],
    'omm_json': ['"OBJECT_NAME"', '"NORAD_CAT_ID"', '"EPOCH"', '"MEAN_MOTION"', '"ECCENTRICITY"',
                 '"INCLINATION"', '"RA_OF_ASC_NODE"', '"ARG_OF_PERICENTER"', '"MEAN_ANOMALY"', '"BSTAR"',
                 '"MEAN_MOTION_DOT"', '"MEAN_MOTION_DDOT"', '"MEAN_ELEMENT_THEORY"', '"REF_FRAME"',
                 '"TIME_SYSTEM"', '"SGP4"', '"TEME"', '"UTC"', '[', ']', '{', '}', ':', ',', 'null', 'true',
                 '1e999', '-0', '"2026-12-21T12:00:00.000000"', '\\\\u0000'],
    'omm_xml': ['<ndm>', '</ndm>', '<omm>', '<segment>', '<metadata>', '<data>', '<meanElements>',
                '<tleParameters>', '<body>', '<header>', '<OBJECT_NAME>', '<NORAD_CAT_ID>', '<EPOCH>',
                '<MEAN_MOTION>', '<ECCENTRICITY>', '<INCLINATION>', '<RA_OF_ASC_NODE>',
                '<ARG_OF_PERICENTER>', '<MEAN_ANOMALY>', '<BSTAR>', '<MEAN_MOTION_DOT>',
                '<MEAN_MOTION_DDOT>', '<MEAN_ELEMENT_THEORY>', '<REF_FRAME>', '<TIME_SYSTEM>',
                '<?xml version="1.0"?>', '<![CDATA[', ']]>', '&amp;', '&#x41;', '<!--', '-->'],
    'omm_kvn': ['CCSDS_OMM_VERS = 2.0', 'COMMENT ', 'OBJECT_NAME = ', 'NORAD_CAT_ID = ', 'EPOCH = ',
                'MEAN_MOTION = ', 'ECCENTRICITY = ', 'INCLINATION = ', 'RA_OF_ASC_NODE = ',
                'ARG_OF_PERICENTER = ', 'MEAN_ANOMALY = ', 'BSTAR = ', 'MEAN_MOTION_DOT = ',
                'MEAN_MOTION_DDOT = ', 'MEAN_ELEMENT_THEORY = ', 'REF_FRAME = ', 'TIME_SYSTEM = ',
                ' [rev/day]', ' [deg]', 'META_START', 'META_STOP', 'DATA_START', 'DATA_STOP'],
    'omm_csv': ['OBJECT_NAME', 'NORAD_CAT_ID', 'EPOCH', 'MEAN_MOTION', 'ECCENTRICITY', 'INCLINATION',
                'RA_OF_ASC_NODE', 'ARG_OF_PERICENTER', 'MEAN_ANOMALY', 'BSTAR', 'MEAN_MOTION_DOT',
                'MEAN_MOTION_DDOT', ',', '"', '""', '\\x0d\\x0a', '\\xef\\xbb\\xbf'],
    'magtable': ['OBJECT_NAME', 'NORAD_CAT_ID', 'RCS', 'LARGE', 'MEDIUM', 'SMALL', ',', '"', ' d ', ' v ',
                 '4.2v', '5.5d', 'x.xv', '00001 d Desig...  Name.......... Mag.  ...', '\\x0d\\x0a'],
}
READER_SEEDS = {
    'readel': ['.tle'],
    'omm_json': ['.json'],
    'omm_xml': ['.xml'],
    'omm_kvn': ['.kvn'],
    'omm_csv': ['sample_omm.csv', 'example.csv', 'bad.csv'],
    'magtable': ['mags_'],
}


def dict_line(entry):
    out = ''
    for c in entry:
        if c == '"':
            out += '\\"'
        elif c == '\n':
            out += '\\x0A'
        else:
            out += c
    return '"' + out + '"\n'


def write_seed(folder, data):
    if isinstance(data, str):
        data = data.encode()
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def fixture_files(patterns):
    for f in sorted(os.listdir(FIXTURES)):
        if any(f.endswith(p) or f.startswith(p) or f == p for p in patterns):
            with open(os.path.join(FIXTURES, f), 'rb') as g:
                yield f, g.read()


def main():
    keywords_file, out = sys.argv[1], sys.argv[2]
    keywords = [k.strip() for k in open(keywords_file) if k.strip()]
    os.makedirs(out, exist_ok=True)

    # The interpreter: every keyword, argument pieces, the server's words.
    with open(os.path.join(out, 'interp.dict'), 'w') as d:
        seen = set()
        for k in keywords:
            for e in (k + ' ', k + '\n'):
                if e not in seen:
                    seen.add(e)
                    d.write(dict_line(e))
        for e in ARGUMENTS + ['JAN ', 'FEB ', 'DEC ', '1992', '1830:30', '26355.5', 'AMERICA/DENVER ',
                              'UTC ', 'LOCAL ', 'MAR 8 0230 ', 'NOV 1 0130 ', ' ', '"', ':', '-', '\\x08',
                              '\\x00', 'HTTP/1.1 ', '200 OK', '304 Not Modified', '\\x0d\\x0a',
                              'Content-Length: ', 'Last-Modified: ', 'Location: ', 'Transfer-Encoding: chunked',
                              'Content-Encoding: gzip', 'inf', 'nan']:
            if e and e not in seen:
                seen.add(e)
                d.write(dict_line(e) if not e.startswith('\\x') else '"' + e + '"\n')
    seeds = os.path.join(out, 'seeds_interp')
    os.makedirs(seeds, exist_ok=True)
    for k in keywords:
        for i, pre in enumerate(PRELUDES):
            for j, arg in enumerate(ARGUMENTS):
                # Every keyword with every argument after a typed set; the
                # other preludes with a few arguments each, in turn.
                if i != 1 and (j + i) % 6 != 0:
                    continue
                cmd = (k + ' ' + arg).rstrip()
                write_seed(seeds, pre + WINDOW + cmd + '\n' + cmd + ' RUN\n')
    body = open(os.path.join(FIXTURES, 'sats.tle')).read()
    for a in ANSWERS:
        ans = a.format(n=len(body), hexn='%x' % len(body), body=body)
        write_seed(seeds, 'MAXAGE 0\nFETCH http://fuzz.example/sats.tle SATS2.TLE\nNEXT\n'
                   'FETCH http://fuzz.example/sats.tle SATS2.TLE\n\0' + ans)
    write_seed(seeds, 'FETCH inf\nFETCH inf inf\n')

    # The readers: their fixtures, and bigger ones across the 4 KiB marks.
    for name, words in READER_DICTS.items():
        with open(os.path.join(out, name + '.dict'), 'w') as d:
            for w in words:
                d.write('"' + w.replace('"', '\\"') + '"\n')
        folder = os.path.join(out, 'seeds_' + name)
        os.makedirs(folder, exist_ok=True)
        files = list(fixture_files(READER_SEEDS[name]))
        grown = False
        for f, data in files:
            prefix = b'\x05' if name == 'readel' else b''   # readel: its first byte chooses LENGTH
            write_seed(folder, prefix + data)
            # One fixture a reader grown just across the 4 KiB and 8 KiB
            # marks (and to 64 KiB for the formats whose big files are
            # common): every execution that grows from a big seed is slow,
            # so the rest of the corpus starts small.
            if grown or len(data) == 0:
                continue
            grown = True
            sizes = (4097, 8193, 65536) if name in ('readel', 'omm_json', 'omm_xml') else (4097, 8193)
            for size in sizes:
                if len(data) > 0 and len(data) < size:
                    big = (data * (size // len(data) + 1))[:size - 1]
                    write_seed(folder, prefix + big)


if __name__ == '__main__':
    main()
