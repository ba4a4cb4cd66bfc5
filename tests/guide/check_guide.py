#!/usr/bin/env python3
"""The shipped guide and settings template, read as a taxpayer and a deployer meet them.

The guide is for three readers, in this order: the taxpayer (a short part: the button, every
box and what to do, the hotline), the deployer and the hotline, the FTP server's
administrator. A table of contents leads to every part; commands wrap rather than scroll
sideways; the taxpayer's part never sends anyone into autoreg.ini, and no part tells how the
tool itself is built or tested. How it renders is looked at in a browser by hand; this checks
what a broken edit would break.

usage: check_guide.py GUIDE.html TEMPLATE.ini
"""
import html.parser
import re
import sys


class Guide(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids = []  # every id, in document order
        self.toc_links = []  # href targets inside <nav id="toc">
        self.body_links = []  # href="#..." targets outside it
        self.headings = []  # (tag, id) of every h2 and h3
        self.sections = []  # ids of the <section>s, in order
        self.section_text = {}  # section id -> its text
        self.style = ""
        self._in_nav = False
        self._in_style = False
        self._section = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a:
            self.ids.append(a["id"])
        if tag == "nav" and a.get("id") == "toc":
            self._in_nav = True
        if tag == "style":
            self._in_style = True
        if tag == "section":
            self._section = a.get("id")
            self.sections.append(self._section)
            self.section_text[self._section] = ""
        if tag in ("h2", "h3"):
            # A part's h2 is reached through its section's id.
            self.headings.append((tag, a.get("id") or (tag == "h2" and self._section)))
        href = a.get("href", "")
        if tag == "a" and href.startswith("#"):
            (self.toc_links if self._in_nav else self.body_links).append(href[1:])

    def handle_endtag(self, tag):
        if tag == "nav":
            self._in_nav = False
        if tag == "style":
            self._in_style = False
        if tag == "section":
            self._section = None

    def handle_data(self, data):
        if self._in_style:
            self.style += data
        if self._section:
            self.section_text[self._section] += data


def main(guide_path, template_path):
    failures = []

    def expect(ok, what):
        if not ok:
            failures.append(what)

    source = open(guide_path, encoding="utf-8").read()
    g = Guide()
    g.feed(source)

    expect(g.ids[:1] == ["toc"], f"the table of contents comes first, ids begin {g.ids[:3]}")
    expect(g.sections == ["taxpayer", "deployer", "ftpadmin"],
           f"parts in the order taxpayer, deployer, FTP administrator: {g.sections}")
    for target in g.toc_links + g.body_links:
        expect(g.ids.count(target) == 1, f"link #{target} leads to exactly one place")
    for tag, hid in g.headings:
        expect(hid in g.toc_links, f"the {tag} with id {hid!r} is in the table of contents")

    # A command copied from the page must be whole on screen: it wraps, it never scrolls.
    pre = re.search(r"\bpre\s*\{([^}]*)\}", g.style)
    expect(pre and "pre-wrap" in pre.group(1), "pre wraps its lines (white-space: pre-wrap)")
    expect(pre and "overflow-x" not in pre.group(1), "pre does not scroll sideways")

    taxpayer = g.section_text.get("taxpayer", "")
    for box in ["更新注册文件", "没有找到[ 开票系统 ]！", "本程序的设置不完整", "远程服务器连接失败",
                "远程服务器不接受用户名或密码", "无法与服务器建立数据连接", "在服务器上没有找到注册文件",
                "注册文件更新已取消", "服务热线", "错误代码", "Esc"]:
        expect(box in taxpayer, f"the taxpayer's part tells of {box!r}")
    for word in ["autoreg.ini", "mode=", "Wine", "Debian", "scripts/", "设置 mode"]:
        expect(word not in taxpayer, f"the taxpayer's part never mentions {word!r}")
    for word in ["Debian", "我们的测试", "scripts/test.sh", "ctest", "✓", "✗"]:
        expect(word not in source, f"the guide never mentions {word!r}")
    deployer = g.section_text.get("deployer", "")
    expect("phone" in deployer, "the deployer's part tells of [help] phone")
    expect("√" in deployer and "×" in deployer, "the deployer's part shows /check's marks √ and ×")
    expect("10" in deployer and "5 分钟内没有完成" in deployer, "the exit codes include 10")

    template = open(template_path, encoding="utf-8-sig").read().splitlines()
    help_at = template.index("[help]")
    phone = [line for line in template[help_at:] if "phone=" in line]
    expect(len(phone) == 1 and phone[0].startswith(";"),
           f"the template's [help] has the hotline, commented: {phone}")

    for f in failures:
        print("FAIL:", f)
    print(f"{len(failures)} of the guide's checks failed" if failures else "guide: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
