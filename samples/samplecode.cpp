// placeholder until the sample code lands
