#!/usr/bin/env python3
"""The hostile update site of hostile_site.sh: the site folder's files as they stand, except that
/update-check/ answers by the case named in a file the test writes (read at every request), and
/redirect?to=URL answers 302 to URL. Each request is logged to standard error as http.server logs it.
Cases: "pages" (the folder's update-check page), "redirect URL" (302 to URL), or the name of another
folder of the site, whose index.html answers (answers/, hang/, grow/).
Usage: hostile_site_server.py <host> <port> <site folder> <case file>"""
import functools
import http.server
import os
import sys
from urllib.parse import parse_qs, urlsplit

HOST, PORT, SITE_DIR, CASE_FILE = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]


class Handler(http.server.SimpleHTTPRequestHandler):
    def case(self):
        try:
            with open(CASE_FILE, encoding="utf-8") as f:
                return f.read().strip()
        except OSError:
            return "pages"

    def redirect(self, to):
        self.send_response(302)
        self.send_header("Location", to)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        url = urlsplit(self.path)
        if url.path == "/redirect":
            self.redirect(parse_qs(url.query).get("to", ["/"])[0])
            return
        if url.path == "/update-check/":
            case = self.case()
            if case.startswith("redirect "):
                self.redirect(case[len("redirect "):])
                return
            if case.isalpha() and case != "pages" and os.path.isfile(os.path.join(SITE_DIR, case, "index.html")):
                self.path = "/" + case + "/index.html"
        super().do_GET()


server = http.server.ThreadingHTTPServer((HOST, PORT), functools.partial(Handler, directory=SITE_DIR))
print(f"Serving HTTP on {HOST} port {PORT}", flush=True)
server.serve_forever()
