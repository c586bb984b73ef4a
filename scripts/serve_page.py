#!/usr/bin/env python3
"""Serves the web page's folder (build-web/web, or an installed /usr/share/tivrolan/web) as a static
host should: each file compressed as the build wrote it (NAME.br, NAME.gz) to a browser that takes
that, and told how long it may be kept: a file asked for under the build's name (NAME?v=BUILD, as
the page asks for each of its files) for a year, since that name never means other bytes; the page
itself, its service worker and anything else only after asking again (no-cache, answered with 304
while unchanged).

  scripts/serve_page.py [--port PORT] [--bind ADDRESS] [--quiet] [FOLDER]

PORT 0 takes a free one; the address served is printed once the server listens."""

import argparse
import email.utils
import http.server
import os
import re
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".svg": "image/svg+xml",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".json": "application/json",
    ".txt": "text/plain; charset=utf-8",
}
# Best first: what a file may be sent as, the suffix of its copy and the Content-Encoding.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))
LONG = "public, max-age=31536000, immutable"
AGAIN = "no-cache"
BUILD_TAG = re.compile(rb'<meta name="tivrolan-build" content="([0-9a-f]+)"')


def accepted(header):
    """The codings an Accept-Encoding header allows (q above 0), '*' included when it is there."""
    allowed, refused = set(), set()
    for part in (header or "").split(","):
        fields = [f.strip() for f in part.split(";")]
        coding = fields[0].lower()
        if not coding:
            continue
        q = 1.0
        for field in fields[1:]:
            if field.lower().startswith("q="):
                try:
                    q = float(field[2:])
                except ValueError:
                    q = 0.0
        (allowed if q > 0 else refused).add(coding)
    if "*" in allowed:
        allowed |= {c for c, _ in ENCODINGS if c not in refused}
    return allowed - refused


class Folder:
    """The folder served, and the build its index.html names (read again when index.html changes)."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self._stamp = None
        self._build = None

    def build(self):
        index = os.path.join(self.root, "index.html")
        try:
            st = os.stat(index)
        except OSError:
            return None
        stamp = (st.st_mtime_ns, st.st_size)
        if stamp != self._stamp:
            with open(index, "rb") as f:
                found = BUILD_TAG.search(f.read())
            self._build = found.group(1).decode() if found else None
            self._stamp = stamp
        return self._build

    def file(self, url_path):
        """The file a URL path names inside the folder, or None (never one outside it)."""
        name = urllib.parse.unquote(url_path)
        if "\0" in name:
            return None
        path = os.path.realpath(os.path.join(self.root, name.lstrip("/")))
        if path != self.root and not path.startswith(self.root + os.sep):
            return None
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        return path if os.path.isfile(path) else None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def version_string(self):
        return "tivrolan-serve"

    def do_HEAD(self):
        self.answer(body=False)

    def do_GET(self):
        self.answer(body=True)

    def answer(self, body):
        folder = self.server.folder
        url = urllib.parse.urlsplit(self.path)
        path = folder.file(url.path)
        if path is None:
            self.send_error(404, "Not here")
            return
        if os.path.basename(path) == "index.html" and not url.path.endswith(("/", "/index.html")):
            # A folder named without its slash: the page's own names are relative to the folder.
            self.send_response(301)
            self.send_header("Location", url.path + "/" + ("?" + url.query if url.query else ""))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        versioned = urllib.parse.parse_qs(url.query).get("v")
        build = folder.build()
        lasting = bool(versioned) and build is not None and versioned[-1] == build

        # The smallest representation the browser takes.
        sent, coding = path, None
        variants = [(c, path + s) for c, s in ENCODINGS if os.path.isfile(path + s)]
        allowed = accepted(self.headers.get("Accept-Encoding"))
        for c, candidate in variants:
            if c in allowed:
                sent, coding = candidate, c
                break
        st = os.stat(sent)
        etag = '"%x-%x%s"' % (st.st_mtime_ns, st.st_size, "-" + coding if coding else "")
        modified = email.utils.formatdate(st.st_mtime, usegmt=True)

        def headers(status):
            self.send_response(status)
            self.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))
            if coding:
                self.send_header("Content-Encoding", coding)
            if variants:
                self.send_header("Vary", "Accept-Encoding")
            self.send_header("Cache-Control", LONG if lasting else AGAIN)
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", modified)
            self.send_header("X-Content-Type-Options", "nosniff")

        if self.unchanged(etag, st.st_mtime):
            headers(304)
            self.end_headers()
            return
        with open(sent, "rb") as f:
            data = f.read()
        headers(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if body:
            self.wfile.write(data)

    def unchanged(self, etag, mtime):
        match = self.headers.get("If-None-Match")
        if match is not None:
            return etag in [m.strip() for m in match.split(",")] or match.strip() == "*"
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                return int(mtime) <= email.utils.parsedate_to_datetime(since).timestamp()
            except (TypeError, ValueError, OverflowError):
                return False
        return False

    def log_message(self, format, *args):
        if not self.server.quiet:
            sys.stderr.write("%s %s\n" % (self.log_date_time_string(), format % args))


def main():
    parser = argparse.ArgumentParser(description="Serves the Tivrolan web page's folder.")
    parser.add_argument("folder", nargs="?", default=".", help="the page's folder (default: this one)")
    parser.add_argument("--port", type=int, default=8080, help="the port (0: a free one; default 8080)")
    parser.add_argument("--bind", default="127.0.0.1", help="the address (default 127.0.0.1: this machine only)")
    parser.add_argument("--quiet", action="store_true", help="log no requests")
    args = parser.parse_args()
    folder = Folder(args.folder)
    if not os.path.isfile(os.path.join(folder.root, "index.html")):
        sys.exit(f"serve_page.py: {folder.root} holds no index.html: build the page first (cmake --preset web "
                 "&& cmake --build --preset web)")
    server = http.server.ThreadingHTTPServer((args.bind, args.port), Handler)
    server.daemon_threads = True
    server.folder = folder
    server.quiet = args.quiet
    host, port = server.server_address[:2]
    shown = f"[{host}]" if ":" in host else host
    print(f"Serving {folder.root} on http://{shown}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
