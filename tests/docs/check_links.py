#!/usr/bin/env python3
"""Checks the links between the README and the pages under docs/: every
relative link leads to a file that exists, every #anchor to a heading of that
file, and every page under docs/ is linked from the README."""
import re
import sys
from pathlib import Path

LINK = re.compile(r'\[[^\]]*\]\(([^)\s]+)\)')


def slug(heading):
    # GitHub's anchors: lower case, punctuation dropped, spaces to hyphens.
    text = re.sub(r'[^\w\- ]', '', heading.strip().lower())
    return text.replace(' ', '-')


def anchors(path):
    found = set()
    in_code = False
    for line in path.read_text(encoding='utf-8').splitlines():
        if line.startswith('```'):
            in_code = not in_code
        elif not in_code and line.startswith('#'):
            found.add(slug(line.lstrip('#')))
    return found


def main(root):
    readme = root / 'README.md'
    pages = [readme] + sorted((root / 'docs').glob('*.md'))
    problems = []
    linked = set()
    for page in pages:
        text = re.sub(r'```.*?```', '', page.read_text(encoding='utf-8'), flags=re.S)
        for target in LINK.findall(text):
            if re.match(r'[a-z]+:', target):
                continue
            name, _, anchor = target.partition('#')
            dest = (page.parent / name).resolve() if name else page.resolve()
            where = f'{page.relative_to(root)}: ({target})'
            if not dest.exists():
                problems.append(f'{where} leads to no file')
                continue
            if page == readme:
                linked.add(dest)
            if anchor and dest.suffix == '.md' and anchor not in anchors(dest):
                problems.append(f'{where}: {dest.name} has no heading #{anchor}')
    for page in pages[1:]:
        if page.resolve() not in linked:
            problems.append(f'{page.relative_to(root)} is not linked from README.md')
    for p in problems:
        print(p)
    print(f'{len(pages)} pages read, {len(problems)} broken')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(Path(sys.argv[1] if len(sys.argv) > 1 else '.')))
