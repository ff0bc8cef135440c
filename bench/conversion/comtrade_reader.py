#!/usr/bin/env python3
"""A plain COMTRADE reader in pure Python: the yardstick the conversion
benchmark times Distmill against.

It does what a small script of an engineer does to load a recording: reads
the configuration file, then every sample of the data file into lists, one
per channel: analogue values scaled with the channel's multiplier a and
offset b, digital values as 0 or 1. ASCII data are read with the csv
module, BINARY data record by record with struct.

    comtrade_reader.py NAME.CFG     prints the channel and sample counts
"""
import csv
import struct
import sys
from pathlib import Path


class Config:
    def __init__(self, path):
        with open(path, newline="") as f:
            lines = [line.rstrip("\r\n") for line in f]
        self.station = lines[0].split(",")[0]
        counts = lines[1].split(",")
        self.analogue_count = int(counts[1].strip().rstrip("Aa"))
        self.digital_count = int(counts[2].strip().rstrip("Dd"))
        at = 2
        self.analogue = []
        for _ in range(self.analogue_count):
            fields = lines[at].split(",")
            self.analogue.append(
                {"name": fields[1], "unit": fields[4], "a": float(fields[5]), "b": float(fields[6])})
            at += 1
        self.digital = []
        for _ in range(self.digital_count):
            self.digital.append({"name": lines[at].split(",")[1]})
            at += 1
        self.frequency = float(lines[at])
        rate_count = int(lines[at + 1])
        at += 2
        self.rates = []
        for _ in range(rate_count):
            rate, last = lines[at].split(",")
            self.rates.append((float(rate), int(last)))
            at += 1
        self.start, self.trigger = lines[at], lines[at + 1]
        self.binary = lines[at + 2].strip().upper() == "BINARY"
        self.samples = self.rates[-1][1] if self.rates else 0


class Recording:
    def __init__(self, cfg_path):
        self.config = Config(cfg_path)
        self.analogue = [[] for _ in self.config.analogue]
        self.digital = [[] for _ in self.config.digital]
        dat_path = Path(cfg_path).with_suffix(".DAT")
        if self.config.binary:
            self._read_binary(dat_path)
        else:
            self._read_ascii(dat_path)

    def _read_ascii(self, path):
        na = self.config.analogue_count
        scales = [(c["a"], c["b"]) for c in self.config.analogue]
        with open(path, newline="") as f:
            for row in csv.reader(f):
                for k, (a, b) in enumerate(scales):
                    self.analogue[k].append(a * float(row[2 + k]) + b)
                for k, channel in enumerate(self.digital):
                    channel.append(int(row[2 + na + k]))

    def _read_binary(self, path):
        na = self.config.analogue_count
        words = (self.config.digital_count + 15) // 16
        record = struct.Struct("<II%dh%dH" % (na, words))
        scales = [(c["a"], c["b"]) for c in self.config.analogue]
        with open(path, "rb") as f:
            data = f.read()
        for offset in range(0, len(data) - record.size + 1, record.size):
            fields = record.unpack_from(data, offset)
            for k, (a, b) in enumerate(scales):
                self.analogue[k].append(a * fields[2 + k] + b)
            for k, channel in enumerate(self.digital):
                channel.append((fields[2 + na + k // 16] >> (k % 16)) & 1)


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    rec = Recording(argv[1])
    samples = len(rec.analogue[0]) if rec.analogue else len(rec.digital[0]) if rec.digital else 0
    print("%d analogue, %d digital, %d samples" % (len(rec.analogue), len(rec.digital), samples))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
