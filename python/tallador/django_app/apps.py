"""The app's configuration, found by Django in this module."""

import importlib.util

from django.apps import AppConfig


class TalladorConfig(AppConfig):
    """tallador's app: its label is "tallador", which names no model of its own."""

    name = "tallador.django_app"
    label = "tallador"
    verbose_name = "tallador"

    def ready(self) -> None:
        """Where Django REST framework is installed, its ModelSerializer builds tallador's serializer
        fields for tallador's model fields (tallador.rest_framework.map_model_fields)."""
        if importlib.util.find_spec("rest_framework") is None:
            return
        from tallador.rest_framework import map_model_fields

        map_model_fields()
