#!/usr/bin/env python3
"""Runs several commands in turn, round after round, and prints each one's median wall-clock
and processor time (user and system, of the command's process and its children) as JSON.

Alternating the commands makes a busy spell of a shared machine fall on all of them alike,
where running one command's repetitions before the other's would charge it to one side.

usage: interleaved-runs.py [--rounds N] [--warmup N] [--before COMMAND] NAME COMMAND
                          [NAME COMMAND ...]
A COMMAND is one argument, split into words like a shell would (no shell runs it). --before
names a command run ahead of every run, outside its timing (to clear its outputs, say).
"""
import argparse
import json
import resource
import shlex
import statistics
import subprocess
import sys
import time


def run_once(words, setup=None):
    if setup:
        subprocess.run(setup, stdout=subprocess.DEVNULL, check=True)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(words, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--before", type=shlex.split, default=None)
    parser.add_argument("pairs", nargs="+")
    options = parser.parse_args()
    if len(options.pairs) % 2:
        sys.exit("give a NAME and a COMMAND for every command")
    commands = [(options.pairs[i], shlex.split(options.pairs[i + 1]))
                for i in range(0, len(options.pairs), 2)]
    for _ in range(options.warmup):
        for _, words in commands:
            run_once(words, options.before)
    walls = {name: [] for name, _ in commands}
    cpus = {name: [] for name, _ in commands}
    for round_index in range(options.rounds):
        # Each round starts with another command, so none is always first.
        shift = round_index % len(commands)
        for name, words in commands[shift:] + commands[:shift]:
            wall, cpu = run_once(words, options.before)
            walls[name].append(wall)
            cpus[name].append(cpu)
    json.dump({name: {"wall": statistics.median(walls[name]), "cpu": statistics.median(cpus[name])}
               for name, _ in commands}, sys.stdout)
    print()


if __name__ == "__main__":
    main()
