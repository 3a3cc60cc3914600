#!/usr/bin/env python3
"""Makes zembrin_data/population/ansur2-male.csv and ansur2-female.csv from the
ANSUR II summary statistics (ansur2-summary.csv and ansur2-correlations-SEX.csv,
see SOURCE.md beside them).

One file per population: a header of '#' lines naming the source and its limits,
then one row per measure with its unit, number of subjects, mean, standard
deviation and percentiles, followed by its Pearson correlations with every
measure in the order of the rows. Lengths are converted from millimetres to
metres (exactly, as decimal text), mass stays in kilograms.

    population_data.py SOURCE_DIR OUT_DIR     writes the two files
    population_data.py --check SOURCE_DIR OUT_DIR
                                              exit 1 when a shipped file differs
"""
import csv
import sys
from decimal import Decimal
from pathlib import Path

SEXES = ("male", "female")
STATISTICS = ("mean", "sd", "p1", "p5", "p50", "p95", "p99")

HEADER = """\
# {name}: ANSUR II, the 2012 US Army Anthropometric Survey, {sex} soldiers ({n} subjects).
# Source: US Army Natick Soldier Research, Development and Engineering Center,
#   "2012 US Army Anthropometric Working Databases" (memorandum RDNS-SEW-THA, 14 April 2017,
#   cleared for unlimited public release), file "ANSUR II {upper} Public.csv";
#   survey report: Gordon C.C. et al. (2014), NATICK/TR-15/007.
# These are UNWEIGHTED sample statistics over every subject of the file: sd with n-1,
#   percentiles by linear interpolation between order statistics (Hyndman-Fan type 7),
#   Pearson correlations rounded to 3 decimals. The published report weights by age and
#   race to match the Army, so its values differ slightly. A military sample: not a
#   civilian population.
# Units: m for lengths (the survey's millimetres / 1000), kg for weightkg.
# Made by tools/PopulationData/population_data.py from ansur2-summary.csv and
#   ansur2-correlations-{sex}.csv; do not edit by hand.
"""


def metres(text):
    return format(Decimal(text) / 1000, "f")


def make(source, sex):
    with open(source / "ansur2-summary.csv", newline="") as f:
        rows = [r for r in csv.DictReader(f) if r["sex"] == sex]
    with open(source / f"ansur2-correlations-{sex}.csv", newline="") as f:
        table = list(csv.reader(f))
    order = table[0][1:]
    correlations = {row[0]: row[1:] for row in table[1:]}
    if [r["measure"] for r in rows] != order or sorted(correlations) != sorted(order):
        raise SystemExit(f"{sex}: the summary and the correlations list different measures")
    lines = [HEADER.format(name=f"ansur2-{sex}", sex=sex, n=rows[0]["n"], upper=sex.upper())]
    lines.append(",".join(["measure", "unit", "n", *STATISTICS, *order]) + "\n")
    for r in rows:
        convert = metres if r["unit"] == "mm" else (lambda v: v)
        unit = "m" if r["unit"] == "mm" else r["unit"]
        values = [convert(r[s]) for s in STATISTICS]
        lines.append(",".join([r["measure"], unit, r["n"], *values, *correlations[r["measure"]]]) + "\n")
    return "".join(lines)


def main(arguments):
    check = arguments[:1] == ["--check"]
    arguments = arguments[1:] if check else arguments
    if len(arguments) != 2:
        raise SystemExit(__doc__)
    source, out = Path(arguments[0]), Path(arguments[1])
    differ = []
    for sex in SEXES:
        text = make(source, sex)
        target = out / f"ansur2-{sex}.csv"
        if check:
            if not target.exists() or target.read_text() != text:
                differ.append(str(target))
        else:
            target.write_text(text)
    if differ:
        print("not as the generator makes them: " + ", ".join(differ))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
