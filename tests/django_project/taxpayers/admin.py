from django.contrib import admin

from django_project.taxpayers.models import Taxpayer, TaxpayerByRut


@admin.register(Taxpayer)
class TaxpayerAdmin(admin.ModelAdmin):
    list_display = ["rut", "name", "car"]
    search_fields = ["rut", "name", "car"]


@admin.register(TaxpayerByRut)
class TaxpayerByRutAdmin(admin.ModelAdmin):
    search_fields = ["=rut", "^spouse"]
