"""tools/check-layers over small trees written for each case."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = os.environ.get("OSTEL_CHECK_LAYERS",
                       str(pathlib.Path(__file__).resolve().parents[2] / "tools/check-layers"))


def run_check(files):
    """Writes {path: text} below a fresh root and runs the check there."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            target = pathlib.Path(root, path)
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_text(text)
        return subprocess.run([sys.executable, "-B", CHECK, "--root", root],
                              capture_output=True, text=True, check=False)


class CheckLayersTest(unittest.TestCase):
    def test_upward_includes_fail(self):
        cases = [
            ("base/a.h", '#include "url/url.h"\n'),
            ("url/url.cpp", '#include "framework/access.h"\n'),
            ("framework/x.cpp", '#include "shared-signin/src/net.h"\n'),
            ("framework/plugins/y.cpp", '#include "app-context/app_context.h"\n'),
            ("shared-signin/src/z.cpp", '  #  include "framework/result.h"\n'),
            ("src/signin/s.cpp", '#include "src/main/addresses.h"\n'),
            ("src/common/c.cpp", '#include "src/signin/signin_jobs.h"\n'),
            ("framework/w.cpp", '#include "nowhere/header.h"\n'),
        ]
        for path, text in cases:
            with self.subTest(path=path, text=text):
                result = run_check({path: text})
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(path, result.stderr)

    def test_layered_tree_passes(self):
        result = run_check({
            "base/a.h": '#include <glib.h>\n#include "base/b.h"\n',
            "framework/plugins/p.cpp": '#include "framework/plugins/q.h"\n#include "url/url.h"\n'
                                       '#include "base/a.h"\n#include "ostel/build_config.h"\n',
            "src/main/m.cpp": '#include "src/signin/s.h"\n#include "src/common/c.h"\n'
                              '#include "page-script/page_script.h"\n',
            "tests/t.cpp": '#include "src/main/m.h"\n',
        })
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")


if __name__ == "__main__":
    unittest.main()
