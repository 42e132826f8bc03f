# Sourced by the test and fuzz scripts: everything the build needs
# (setup-build-env.sh), plus what the tests need on a fresh Debian machine:
# GoogleTest, Google Benchmark, clang with its fuzzer runtime, pytest, and
# the typesetting engines of the typeset corpus.
set -euo pipefail

extra_apt=()
[ -f /usr/include/gtest/gtest.h ] || extra_apt+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || extra_apt+=(libbenchmark-dev)
command -v clang++ >/dev/null 2>&1 || extra_apt+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a" >/dev/null || extra_apt+=(libclang-rt-dev)
# shellcheck source=setup-build-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup-build-env.sh"
# The typesetting engines of the typeset corpus's tests and of the real-PDF
# check (pdflatex; XeLaTeX with xdvipdfmx and the Arabic, Persian and Chinese
# packages; headless Chromium, LibreOffice Writer), their fonts,
# pdftotext, which the check compares words with, and Tesseract 5 with the
# models of the corpus's scripts (English, Arabic, Hebrew, Japanese and
# simplified Chinese, the last two also vertical; a few MB each), which OCRs
# rendered pages of the corpus for the tests of the hOCR and ALTO readers
# and the OCR order benchmark; without recommended packages. XeLaTeX with the
# language packages is about 180 MB to download.
typeset_apt=()
command -v pdflatex >/dev/null 2>&1 || typeset_apt+=(texlive-latex-base texlive-latex-recommended texlive-fonts-recommended)
command -v xelatex >/dev/null 2>&1 || typeset_apt+=(texlive-xetex)
kpsewhich xepersian.sty >/dev/null 2>&1 || typeset_apt+=(texlive-lang-arabic)
kpsewhich xeCJK.sty >/dev/null 2>&1 || typeset_apt+=(texlive-lang-chinese)
command -v pdftotext >/dev/null 2>&1 || typeset_apt+=(poppler-utils)
command -v chromium >/dev/null 2>&1 || typeset_apt+=(chromium)
command -v soffice >/dev/null 2>&1 || typeset_apt+=(libreoffice-writer-nogui)
[ -d /usr/share/fonts/opentype/noto ] || typeset_apt+=(fonts-noto-cjk)
[ -d /usr/share/fonts/truetype/noto ] || typeset_apt+=(fonts-noto-core)
command -v tesseract >/dev/null 2>&1 || typeset_apt+=(tesseract-ocr)
for model in eng ara heb jpn jpn_vert chi_sim chi_sim_vert; do
    compgen -G "/usr/share/tesseract-ocr/*/tessdata/$model.traineddata" >/dev/null || typeset_apt+=("tesseract-ocr-${model//_/-}")
done
if [ "${#typeset_apt[@]}" -gt 0 ]; then
    echo "Installing typesetting engines: ${typeset_apt[*]}"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${typeset_apt[@]}" >/dev/null
fi
python -m pip install -q --disable-pip-version-check "pytest>=7"
