"""Pickling of Element, SemanticLabel and XYCutConfig, in process and across processes."""

from __future__ import annotations

import copy
import math
import multiprocessing
import pickle
from concurrent.futures import ProcessPoolExecutor

import pytest

import _quorlex_core as core
from quorlex import Element, SemanticLabel, XYCutConfig

L = SemanticLabel
VARIANTS = [L.CrossLayout, L.HorizontalTitle, L.VerticalTitle, L.Vision, L.Regular]
PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)


def fields(e: Element) -> tuple[object, ...]:
    return (e.id, e.x1, e.y1, e.x2, e.y2, e.label)


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_labels_come_back_as_the_shared_variant_objects(protocol: int) -> None:
    for label in VARIANTS:
        assert pickle.loads(pickle.dumps(label, protocol)) is label
        assert copy.deepcopy(label) is label


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_elements_come_back_bit_for_bit(protocol: int) -> None:
    elements = [
        Element(0, 0.1, 0.2, 0.3, 0.4, L.Regular),
        Element(2**64 - 1, -math.inf, math.inf, 1e40, -0.0, L.Vision),
        Element(7, 1, 2, 3, 4, L.VerticalTitle),
    ]
    back = pickle.loads(pickle.dumps(elements, protocol))
    for before, after in zip(elements, back):
        assert repr(fields(after)) == repr(fields(before))
        assert after.label is before.label
    nan = pickle.loads(pickle.dumps(Element(1, math.nan, 0, 0, 0, L.Regular), protocol))
    assert math.isnan(nan.x1)


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_configs_come_back_as_independent_copies(protocol: int) -> None:
    config = XYCutConfig(20, 0.1, -3)
    back = pickle.loads(pickle.dumps(config, protocol))
    assert (back.min_cut_threshold, back.histogram_resolution_scale, back.same_row_tolerance) == (
        20.0, 0.10000000149011612, -3.0)
    back.min_cut_threshold = 1
    assert config.min_cut_threshold == 20.0
    assert copy.copy(config) is not config


def test_a_page_of_elements_goes_to_a_worker_process_and_back() -> None:
    elements = [
        Element(10, 316, 120, 540, 700, L.Regular),
        Element(11, 72, 60, 540, 96, L.HorizontalTitle),
        Element(12, 72, 120, 296, 700, L.Regular),
        Element(13, 72, 720, 540, 760, L.Vision),
    ]
    config = XYCutConfig(min_cut_threshold=12)
    # A fresh interpreter (spawn), so the worker relies on unpickling alone.
    with ProcessPoolExecutor(max_workers=1, mp_context=multiprocessing.get_context("spawn")) as pool:
        ids = pool.submit(core.compute_order, elements, (0, 0, 612, 792), config).result(timeout=120)
        back = pool.submit(list, elements).result(timeout=120)
    assert ids == core.compute_order(elements, (0, 0, 612, 792), config)
    assert sorted(ids) == [10, 11, 12, 13]
    assert [fields(e) for e in back] == [fields(e) for e in elements]
